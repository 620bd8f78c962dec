// korven-cli robot init, check and apply as real processes against a mixed virtual bus with a 1 ms adapter
// model: both protocol families, two rates, two devices sharing an ID, a device at the wrong rate and a
// factory-fresh replacement at ID 1; and robot files that are refused before the port is opened.

#include "CliTestSupport.h"

#include "tests/support/TempDir.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <map>

namespace korven::cli::test {
namespace {

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;
using testsupport::VirtualBusProcess;

const std::vector<std::string> kRobotOptions{"--latency", "1", "--rates", "1000000,57600"};

std::vector<std::string> Robot(const std::vector<std::string>& head, const std::vector<std::string>& tail = {}) {
    std::vector<std::string> args{"robot"};
    for (const auto* part : {&head, &kRobotOptions, &tail})
        for (const std::string& a : *part) args.push_back(a);
    return args;
}

// ID -> state of the check's records (devices not in the file under "+ID").
std::map<std::string, std::string> States(const std::string& out) {
    std::map<std::string, std::string> states;
    for (const std::string& line : Lines(out)) {
        const auto f = Fields(line);
        if (f.size() < 4) continue;
        states[(f[3] == "not-in-file" ? "+" : "") + f[0]] = f[3];
    }
    return states;
}

class RobotCommand : public ::testing::Test {
protected:
    // XM430-W350 at 1 (1 Mbps), AX-12 at 2 (protocol 1.0), XM430-W350 at 5 at its factory 57600, a fresh
    // XM430-W350 at its factory ID 1 and rate, an AX-12 and an AX-18 both at ID 6.
    VirtualBusProcess bus{VirtualBusProcess::adapterArgs({"XM430-W350:1:3:3", "AX-12:2:1:1", "XM430-W350:5:1:3",
                                                          "XM430-W350:1:1:3", "AX-12:6:1:1", "AX-18:6:1:1"})};
    TempDir dir;
};

TEST_F(RobotCommand, InitWritesWhatIsThereAndCheckMatchesIt) {
    ASSERT_TRUE(bus.started());
    const auto file = (dir / "robot.yaml").string();
    const ProcessResult init = RunCli(Robot({"init", "--port", bus.linkPath(), "--out", file}));
    ASSERT_EQ(init.exitCode, 0) << init.err;
    const std::string text = ReadText(file);
    EXPECT_NE(text.find("writer: Korven Configurator"), std::string::npos) << text;
    // The AX-12's factory values are not known: its settings are written; the XM430's are factory values.
    EXPECT_NE(text.find("Return Delay Time: 250"), std::string::npos) << text;
    EXPECT_NE(init.err.find("two or more devices at ID 6"), std::string::npos) << init.err;

    const ProcessResult check = RunCli(Robot({"check"}, {file}));
    // Exit 3: the pair at ID 6 is on the bus and not in the file; every device of the file is ok.
    EXPECT_EQ(check.exitCode, 3) << check.err;
    const auto states = States(check.out);
    for (const char* id : {"1", "2", "5"}) EXPECT_EQ(states.at(id), "ok") << check.out;
    EXPECT_EQ(states.at("+6"), "not-in-file") << check.out;
}

TEST_F(RobotCommand, CheckReportsEachDifferenceAndApplyFixesWhatItMay) {
    ASSERT_TRUE(bus.started());
    const auto file = (dir / "robot.yaml").string();
    WriteText(file, "port: " + bus.linkPath() + R"(
models:
  XM430-W350:
    Return Delay Time: 0
devices:
  1: {model: XM430-W350, rate: 1000000, joint: shoulder}
  2:
    model: AX-12
    protocol: 1
    rate: 1000000
    settings:
      Return Delay Time: 10
      Status Return Level: all
  5: {model: XM430-W350, protocol: 3, rate: 1000000, settings: {Drive Mode: 1}}
  6: {model: AX-12, protocol: 1, rate: 1000000}
  7: {model: 1020, protocol: 3, rate: 1000000}
  8: {model: XL330-M288, protocol: 3, rate: 1000000}
  9: {model: AX-18, protocol: 1, rate: 57600}
)");
    const ProcessResult check = RunCli(Robot({"check"}, {file}));
    EXPECT_EQ(check.exitCode, 3) << check.err;
    const std::map<std::string, std::string> expected{{"1", "differs"},  {"2", "differs"}, {"5", "other-rate"},
                                                      {"6", "conflict"}, {"7", "missing"}, {"8", "missing"},
                                                      {"9", "missing"},  {"+1", "not-in-file"}};
    EXPECT_EQ(States(check.out), expected) << check.out;
    EXPECT_NE(check.out.find("Return Delay Time is 250 (500us), the file has 10 (20us)"), std::string::npos);
    // Looking only where the file's devices are finds the same: the fresh device at ID 1 is where a missing
    // device's model comes from the factory.
    EXPECT_EQ(States(RunCli(Robot({"check", "--only-named"}, {file})).out), expected);

    // Two devices at ID 6, an ID of the file: nothing is written.
    const ProcessResult stopped = RunCli(Robot({"apply"}, {file}));
    EXPECT_EQ(stopped.exitCode, 3);
    EXPECT_NE(stopped.err.find("nothing was written"), std::string::npos) << stopped.err;
    EXPECT_EQ(RunCli(Robot({"check"}, {file})).out, check.out);

    // Without device 6: the plan, then a dry run changes nothing, then the apply.
    std::string text = ReadText(file);
    text.erase(text.find("  6: "), text.find("  7: ") - text.find("  6: "));
    WriteText(file, text);
    const ProcessResult dry = RunCli(Robot({"apply", "--dry-run"}, {file}));
    EXPECT_EQ(dry.exitCode, 3) << dry.err;  // 8 and 9 are refused
    EXPECT_NE(dry.out.find("plan\t7\tXM430-W350\tcommission"), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("done\t"), std::string::npos) << dry.out;
    EXPECT_EQ(States(RunCli(Robot({"check"}, {file})).out).at("5"), "other-rate");

    const ProcessResult apply = RunCli(Robot({"apply"}, {file}));
    EXPECT_EQ(apply.exitCode, 3) << apply.err;
    EXPECT_NE(apply.out.find("done\t5\tXM430-W350\trate\tBaud Rate"), std::string::npos) << apply.out;
    EXPECT_NE(apply.out.find("plan\t8\tXL330-M288\trefuse"), std::string::npos) << apply.out;
    const std::map<std::string, std::string> after{{"1", "ok"},       {"2", "ok"},       {"5", "ok"},
                                                   {"7", "ok"},       {"8", "missing"},  {"9", "missing"},
                                                   {"+6", "not-in-file"}};
    EXPECT_EQ(States(RunCli(Robot({"check"}, {file})).out), after);
}

TEST_F(RobotCommand, ASignalEndsTheApplyWithTheReportAndNothingWritten) {
    ASSERT_TRUE(bus.started());
    const auto file = (dir / "robot.yaml").string();
    WriteText(file, "devices:\n  2: {model: AX-12, rate: 1000000, settings: {Return Delay Time: 10}}\n");
    // The signal is sent as soon as the tool holds it, while it searches the bus: it ends there.
    const ProcessResult r = runSignalled(Robot({"apply", "--port", bus.linkPath()}, {file}), SIGINT, dir.path());
    EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.err;
    EXPECT_NE(r.err.find("stopped by SIGINT"), std::string::npos) << r.err;
    EXPECT_EQ(States(RunCli(Robot({"check", "--port", bus.linkPath()}, {file})).out).at("2"), "differs");
}

// A bus whose adapter is slower than the line tells (no latency model given): the device where the file has
// it answers after the window cut to the wire, and is asked again with room to spare rather than reported
// missing.
TEST(RobotCheckTiming, ADeviceAnsweringLateIsStillWhereTheFileHasIt) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"XL430-W250:11:1:3"}));
    ASSERT_TRUE(bus.started());
    TempDir dir;
    const auto file = (dir / "robot.yaml").string();
    WriteText(file, "devices:\n  11: {model: XL430-W250, protocol: 3, rate: 57600}\n");
    for (const std::vector<std::string>& scope : {std::vector<std::string>{"--only-named"}, {"--rates", "57600"}}) {
        std::vector<std::string> args{"robot", "check", "--port", bus.linkPath(), file};
        args.insert(args.end(), scope.begin(), scope.end());
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << scope.front() << r.out << r.err;
        EXPECT_EQ(States(r.out), (std::map<std::string, std::string>{{"11", "ok"}})) << scope.front() << r.out;
    }
}

// Each bad file: its line in the message, exit 2, and the port (which does not exist) never opened.
TEST(RobotFileErrors, RefusedWithTheLineBeforeThePortIsOpened) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"devices:\n  1: {model: AX-12, rate: 1000000, colour: red}\n", "line 2: Unknown key 'colour'"},
        {"devices:\n  1:\n    model: AX-12\n    rate: 1000000\n    settings:\n      Paint: 3\n", "line 6: Unknown item 'Paint'"},
        {"devices:\n  1:\n    model: AX-12\n    rate: 1000000\n    settings:\n      Return Delay Time: 300\n",
         "line 6: '300' is outside what Return Delay Time allows"},
        {"devices:\n  1:\n    model: AX-12\n    rate: 1000000\n    settings:\n      Drive Mode: 1\n",
         "line 6: The AX-12 has no item 'Drive Mode'"},
        {"devices:\n  1: {model: AX-12, rate: 1000000}\n  1: {model: AX-18, rate: 1000000}\n", "line 3: '1' is given twice"},
        {"devices:\n  1: {model: AX-12, rate: 1000000\n", "line 3: Not YAML"},
        {"devices:\n  1: {model: AX-99, rate: 1000000}\n", "line 2: Unknown model 'AX-99'"},
        {"devices:\n  1:\n    model: AX-12\n    rate: 1000000\n    settings:\n      Present Position: 3\n",
         "line 6: Present Position of the AX-12 is not a setting"},
    };
    for (const auto& [text, message] : cases) {
        const auto file = (dir / "bad.yaml").string();
        WriteText(file, text);
        const ProcessResult r = RunCli({"robot", "check", "--port", "/nonexistent/port", file});
        EXPECT_EQ(r.exitCode, 2) << text;
        EXPECT_NE(r.err.find(message), std::string::npos) << text << r.err;
    }
    // A file too big, a directory and a FIFO are refused unread.
    const auto big = (dir / "big.yaml").string();
    {
        std::ofstream out(big);
        out << "devices:\n";
        const std::string pad(1024 * 1024, '#');
        for (int i = 0; i < 50; ++i) out << pad << '\n';
    }
    const auto fifo = (dir / "fifo.yaml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {big, dir.path().string(), fifo}) {
        const ProcessResult r = RunCli({"robot", "check", "--port", "/nonexistent/port", path});
        EXPECT_EQ(r.exitCode, 2) << path;
        EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << path << r.err;
    }
}

}  // namespace
}  // namespace korven::cli::test
