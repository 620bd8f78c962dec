// The robot file on its own: settings for a model and per device, values by number, list name or entry,
// the file the tool writes read back, and a bus found by discovery matched against a file with what an
// apply would do about each device.

#include "ops/robot/RobotCheck.h"
#include "ops/robot/RobotFile.h"

#include <gtest/gtest.h>

namespace korven::ops::test {
namespace {

using discovery::DiscoveredDevice;

const char* const kArm = R"(
port: ttyUSB0
models:
  xm430-w350:
    return delay time: 4
    Max Position Limit: 3072
devices:
  1: {model: XM430-W350, protocol: 3, rate: 1000000, joint: shoulder}
  2:
    model: 1020
    rate: 57600
    settings:
      Return Delay Time: 0
      Operating Mode: Velocity Control
  3:
    model: AX-12
    rate: 1000000
    settings:
      Status Return Level: 1 (only read inst.)
      Alarm LED: 0x25
)";

TEST(RobotFile, ModelSettingsReachEveryDeviceOfTheModelAndADeviceOverridesThem) {
    const RobotFile file = ParseRobotFile(kArm);
    ASSERT_EQ(file.devices.size(), 3u);
    EXPECT_EQ(file.port, "ttyUSB0");
    const RobotDevice& shoulder = file.devices[0];
    EXPECT_EQ(shoulder.joint, "shoulder");
    ASSERT_EQ(shoulder.settings.size(), 2u);
    EXPECT_EQ(shoulder.settings[0].name, "Return Delay Time");
    EXPECT_EQ(shoulder.settings[0].bytes, std::vector<std::uint8_t>{4});
    EXPECT_EQ(shoulder.settings[1].name, "Max Position Limit");
    EXPECT_EQ(shoulder.settings[1].bytes, (std::vector<std::uint8_t>{0x00, 0x0C, 0, 0}));
    const RobotDevice& second = file.devices[1];
    EXPECT_EQ(second.generation, 3);
    EXPECT_EQ(second.modelName, "XM430-W350");
    ASSERT_EQ(second.settings.size(), 3u);  // Operating Mode, Return Delay Time (own), Max Position Limit
    EXPECT_EQ(second.setting(shoulder.settings[0].address)->bytes, std::vector<std::uint8_t>{0});
    const RobotDevice& ax = file.devices[2];
    EXPECT_EQ(ax.generation, 1);
    ASSERT_EQ(ax.settings.size(), 2u);
    EXPECT_EQ(ax.settings[0].bytes, std::vector<std::uint8_t>{1});
    EXPECT_EQ(ax.settings[1].bytes, std::vector<std::uint8_t>{0x25});
}

// SONAR3 keeps its measurement settings twice, in EEPROM and as working copies in RAM under the same
// captions: a robot file's name is the setting, the one kept when the power goes.
TEST(RobotFile, ANameTwoItemsShareIsTheSetting) {
    const RobotFile file = ParseRobotFile("devices:\n  4:\n    model: 16388\n    rate: 1000000\n    settings:\n"
                                          "      Number of pulse: 10\n      cycle (l): 1000\n");
    ASSERT_EQ(file.devices.size(), 1u);
    const RobotDevice& sonar = file.devices[0];
    ASSERT_EQ(sonar.settings.size(), 2u);
    EXPECT_EQ(sonar.settings[0].address, 7);
    EXPECT_EQ(sonar.settings[0].name, "Number of pulse");
    EXPECT_EQ(sonar.settings[1].address, 8);
    EXPECT_EQ(sonar.settings[1].name, "Cycle");
}

TEST(RobotFile, WhatTheToolWritesReadsBackTheSame) {
    const RobotFile file = ParseRobotFile(kArm);
    const RobotFile again = ParseRobotFile(FormatRobotFile(file));
    ASSERT_EQ(again.devices.size(), file.devices.size());
    for (std::size_t i = 0; i < file.devices.size(); ++i) {
        const RobotDevice& a = file.devices[i];
        const RobotDevice& b = again.devices[i];
        EXPECT_EQ(std::tie(a.id, a.model, a.generation, a.rate, a.joint), std::tie(b.id, b.model, b.generation, b.rate, b.joint));
        ASSERT_EQ(a.settings.size(), b.settings.size());
        for (std::size_t s = 0; s < a.settings.size(); ++s) EXPECT_EQ(a.settings[s].bytes, b.settings[s].bytes);
    }
}

TEST(RobotFile, ErrorsNameTheirLine) {
    const std::vector<std::pair<std::string, int>> cases{
        {"devices:\n  1: {model: AX-12, rate: 1000000}\n  2: {model: AX-12, rate: 1234}\n", 3},  // no such rate
        {"devices:\n  1: {model: XL-320, protocol: 1, rate: 1000000}\n", 2},               // not a protocol 1 model
        {"devices:\n  300: {model: AX-12, rate: 1000000}\n", 2},                           // no such ID
        {"devices:\n  1:\n    model: AX-12\n    rate: 1000000\n    settings:\n      ID: 4\n", 6},
        {"models:\n  AX-12:\n    Return Delay Time: -1\ndevices: {}\n", 3},  // checked with no device of it
        {"port: a\nport: b\ndevices: {}\n", 2},
        {"devices:\n  1:\n    model: AX-12\n    rate: 1000000\n    settings:\n      Status Return Level: most\n", 6},
    };
    for (const auto& [text, line] : cases) {
        try {
            ParseRobotFile(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const RobotFileError& e) {
            EXPECT_EQ(e.line(), line) << text << e.what();
        }
    }
}

DiscoveredDevice Found(int protocol, std::uint32_t rate, int id, std::optional<std::uint16_t> model,
                       bool conflict = false) {
    return {protocol, rate, id, model, model ? "M" + std::to_string(*model) : "Unknown", conflict};
}

TEST(RobotCheck, MatchesTheBusAndPlansWhatApplyMayDo) {
    const RobotFile file = ParseRobotFile(R"(
devices:
  1: {model: XM430-W350, protocol: 3, rate: 1000000}
  2: {model: XM430-W350, protocol: 3, rate: 1000000}
  3: {model: XM430-W350, protocol: 3, rate: 1000000}
  4: {model: XM430-W350, protocol: 3, rate: 1000000}
  5: {model: AX-12, protocol: 1, rate: 1000000}
  6: {model: AX-12, protocol: 1, rate: 1000000}
  7: {model: XM430-W350, protocol: 3, rate: 1000000}
)");
    const std::vector<DiscoveredDevice> bus{
        Found(3, 1000000, 1, 1020),           // right
        Found(3, 57600, 2, 1020),             // at another rate
        Found(3, 1000000, 3, 1200),           // another model
        Found(1, 1000000, 5, 12, true),       // two at its ID
        Found(1, 1000000, 6, 12),             // right
        Found(3, 57600, 1, 1020),             // factory-fresh: takes the place of the first missing one (4)
        Found(1, 57143, 9, 29),               // not in the file
    };
    const std::vector<RobotEntry> entries = MatchBus(file, bus);
    std::vector<RobotState> states;
    for (const RobotEntry& e : entries) states.push_back(e.state);
    EXPECT_EQ(states, (std::vector<RobotState>{RobotState::Ok, RobotState::OtherRate, RobotState::OtherModel,
                                               RobotState::Missing, RobotState::Conflict, RobotState::Ok,
                                               RobotState::Missing, RobotState::NotInFile, RobotState::NotInFile}));
    std::vector<std::pair<int, RobotAction::Kind>> plan;
    for (const RobotAction& a : PlanRobotApply(file, entries)) plan.emplace_back(file.devices[*entries[a.entry].expected].id, a.kind);
    EXPECT_EQ(plan, (std::vector<std::pair<int, RobotAction::Kind>>{{2, RobotAction::Kind::Write},
                                                                    {3, RobotAction::Kind::Refuse},
                                                                    {4, RobotAction::Kind::Commission},
                                                                    {5, RobotAction::Kind::Stop},
                                                                    {7, RobotAction::Kind::Refuse}}));
}

}  // namespace
}  // namespace korven::ops::test
