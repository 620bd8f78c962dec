// Device specifications, device files, the command line and the control commands.

#include "vbus/bus/VirtualBus.h"
#include "vbus/cli/VbusCommandLine.h"
#include "vbus/cli/DeviceFile.h"
#include "vbus/control/ControlCommands.h"
#include "vbus/devices/DemoSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace korven::vbus::test {
namespace {

// Each text is parsed, compared with the expected entry, then formatted and parsed once more. The
// fields are model, ID, a code whose range depends on the model, and generation, with an optional
// fault last: "MX-64:5:254:1" must give model 310, ID 5, code 254 and generation 1.
TEST(DeviceEntryText, AcceptsNumbersNamesAndFaults) {
    struct Case {
        const char* text;
        DeviceEntry entry;
    };
    const Case cases[] = {
        {"12:1:1:1", {12, 1, 1, 1, {}}},
        {"AX-12:7:34:1", {12, 7, 34, 1, {}}},
        {"MX-64:5:254:1", {310, 5, 254, 1, {}}},  // MX codes 250..254
        {"XL-320:252:3:2", {350, 252, 3, 2, {}}},
        {"H54-200-S500-R:2:8:3", {54024, 2, 8, 3, {}}},
        {"MDRV-A/MDRV-B:1:1:1", {16400, 1, 1, 1, {}}},
        {"999:253:0:1", {999, 253, 0, 1, {}}},
        {"12:1:1:1:fault=drop", {12, 1, 1, 1, {Fault::Kind::Drop, 0}}},
        {"12:1:1:1:fault=corrupt", {12, 1, 1, 1, {Fault::Kind::Corrupt, 0}}},
        {"12:1:1:1:fault=dup", {12, 1, 1, 1, {Fault::Kind::Duplicate, 0}}},
        {"12:1:1:1:fault=early", {12, 1, 1, 1, {Fault::Kind::Early, 0}}},
        {"12:1:1:1:fault=delay=25", {12, 1, 1, 1, {Fault::Kind::Delay, 25}}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto entry = ParseDeviceEntry(c.text, error);
        // Stops the test on a refused text, because the next lines dereference the optional.
        ASSERT_TRUE(entry) << c.text << ": " << error;
        EXPECT_EQ(*entry, c.entry) << c.text;
        // Both sides are optionals, so a failed second parse counts as a mismatch. Only the entry
        // has to survive, not its spelling: "AX-12" may come back as "12".
        EXPECT_EQ(ParseDeviceEntry(FormatDeviceEntry(*entry), error), entry) << "round trip of " << c.text;
    }
}

TEST(DeviceEntryText, RefusesWhatNoDeviceCouldBe) {
    // Several texts sit one step past an accepted one. 65536 no longer fits a 16-bit model number,
    // ID 253 is refused under generation 2 though generation 1 takes it, and code 4 is refused for
    // model 350 where 3 passes.
    for (const char* text : {"", "12", "12:1:1", "12:1:1:1:2:3", "AX-99:1:1:1", "65536:1:1:1", "12:254:1:1",
                             "350:253:3:2", "12:-1:1:1", "12:1:255:1", "29:1:255:1", "350:1:4:2", "54024:1:9:3",
                             "12:1:1:4", "12:1:1:0", "12: 1:1:1", "12:1:1:1:drop", "12:1:1:1:fault=slow",
                             "12:1:1:1:fault=delay=", "12:1:1:1:fault=delay=60001", "12:1:1:1:fault=delay=-5"}) {
        // A fresh string for each text, so a message left by an earlier refusal cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(ParseDeviceEntry(text, error)) << "accepted \"" << text << "\"";
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(DeviceFileText, CommentsBlankLinesAndErrorLines) {
    std::string error;
    // Five lines yield two devices: whole-line comments and the blank line are skipped, and the
    // indented entry still parses with a trailing comment and a carriage return behind it.
    const auto devices = ParseDeviceList("# servos\n12:1:1:1\n\n  AX-18:2:1:1   # second\r\n\t# done\n", "bus.txt", error);
    ASSERT_TRUE(devices) << error;
    ASSERT_EQ(devices->size(), 2U);
    EXPECT_EQ((*devices)[1].model, 18);

    // One bad line refuses the whole list, even after a good one. The message has to start with
    // the source name and the line number counted from 1, here "bus.txt:2: ".
    EXPECT_FALSE(ParseDeviceList("12:1:1:1\n12:1:1\n", "bus.txt", error));
    EXPECT_EQ(error.rfind("bus.txt:2: ", 0), 0U) << error;
    EXPECT_FALSE(ParseDeviceList(std::string(300, '1') + "\n", "bus.txt", error));
    EXPECT_NE(error.find("too long"), std::string::npos);
}

// Gives each test its own device file with two entries behind a comment line, and removes it
// afterwards.
class CommandLineText : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test processes running at the same time from sharing, and deleting,
        // one file.
        file = std::filesystem::temp_directory_path() / ("vbus-devices-" + std::to_string(::getpid()) + ".txt");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test reads the file.
        std::ofstream(file) << "# two\nXL-320:1:3:2\n20531:200:3:3\n";
    }
    void TearDown() override { std::filesystem::remove(file); }
    std::filesystem::path file;
};

// The resulting order is fixed by source, not by argument position: demo devices come first, then
// the file's entries, then --device. Here --device is given first, yet its ID 9 ends up last.
TEST_F(CommandLineText, CollectsDevicesInOrder) {
    std::string error;
    const auto options = ParseCommandLine({"--device", "12:9:1:1", "--name", "bench-1", "--file", file.string(), "--demo"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->name, "bench-1");
    const auto demo = DemoDevices();
    // The 3 are two entries from the file and one from --device, so index demo.size() is the
    // file's first entry, the XL-320 with model 350.
    ASSERT_EQ(options->devices.size(), demo.size() + 3);
    EXPECT_EQ(options->devices.front(), demo.front());
    EXPECT_EQ(options->devices[demo.size()].model, 350);
    EXPECT_EQ(options->devices.back().id, 9);
}

TEST_F(CommandLineText, RefusesBadArguments) {
    // Covers unknown options, missing values, a repeated --name, a stray argument, unreadable
    // files and names that are refused for a slash, a leading dot, the ending ".ctl" or a length
    // of 65.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--name"},
        {"--name", "a/b"},
        {"--name", "..."},
        {"--name", ".hidden"},
        {"--name", "x.ctl"},
        {"--name", std::string(65, 'a')},
        {"--name", "a", "--name", "b"},
        {"--device"},
        {"--device", "12:1:1"},
        {"--file", "/nonexistent/devices.txt"},
        {"--file", "/"},
        {"--demo", "extra"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, error)) << args.front();
        EXPECT_FALSE(error.empty());
    }
}

// The commands build on one another, so their order matters: later replies depend on the devices
// and faults that earlier commands left on the bus.
TEST(ControlCommandText, ChangesTheRunningBus) {
    VirtualBus bus({{12, 1, 1, 1, {}}, {350, 1, 3, 2, {}}});
    auto r = ExecuteControlCommand(bus, "list");
    EXPECT_EQ(r.reply, "12:1:1:1 AX-12\n350:1:3:2 XL-320\nok\n");

    EXPECT_EQ(ExecuteControlCommand(bus, "fault 1 1 delay 40").reply, "ok\n");
    EXPECT_EQ(ExecuteControlCommand(bus, "fault 1 2 dup").reply, "ok\n");
    EXPECT_EQ(ExecuteControlCommand(bus, "add MX-28:3:34:1:fault=corrupt").reply, "ok\n");
    EXPECT_EQ(ExecuteControlCommand(bus, "remove 1 2").reply, "ok\n");
    // Removing ID 1 of generation 2 took its dup fault along, and the added device is listed last.
    // The command's "delay 40" is shown in the entry form "fault=delay=40", and the name MX-28 as
    // model 29.
    EXPECT_EQ(ExecuteControlCommand(bus, "list").reply,
              "12:1:1:1:fault=delay=40 AX-12\n29:3:34:1:fault=corrupt MX-28\nok\n");
    EXPECT_EQ(ExecuteControlCommand(bus, "fault 1 1 none").reply, "ok\n");
    // Quitting is only a flag for the caller; the bus keeps answering the commands below.
    EXPECT_TRUE(ExecuteControlCommand(bus, "quit").quit);

    // "remove 1 2" worked above and fails here, because that device is already gone.
    for (const char* bad : {"", "frobnicate", "remove 1 2", "remove 1", "remove x 1", "fault 9 1 drop",
                            "fault 1 1 delay", "fault 1 1 slow", "fault 1 1 drop now", "add 12:1", "list all"}) {
        r = ExecuteControlCommand(bus, bad);
        EXPECT_EQ(r.reply.rfind("error: ", 0), 0U) << bad << " -> " << r.reply;
        EXPECT_FALSE(r.quit);
    }
    // The two devices left after the removal are still there, so no refused command added or
    // removed one.
    EXPECT_EQ(bus.size(), 2U);
}

TEST(ControlCommandText, HardwareErrorsByNameOrBits) {
    // Both servos have ID 1, so the commands need the generation as well to tell them apart.
    VirtualBus bus({{12, 1, 1, 1, {}}, {1190, 1, 1, 3, {}}});  // an AX-12 and an XL330-M077
    EXPECT_EQ(ExecuteControlCommand(bus, "hwerror 1 3 overload,voltage").reply, "ok\n");
    // A second command adds to the standing errors instead of replacing them.
    EXPECT_EQ(ExecuteControlCommand(bus, "hwerror 1 3 4").reply, "ok\n");
    bus.inspect([](const SimDevice& d) {
        if (d.generation() == 3) {
            // Overload 0x20 and voltage 0x01 from the first command plus 0x04 from the second make
            // 0x25.
            EXPECT_EQ(d.memory().u8(70), 0x25);
        }
        EXPECT_EQ(d.hardwareAlert(), d.generation() == 3);
    });
    for (const char* bad : {"hwerror 1 3 encoder",      // the 330 family has no encoder error bit
                            "hwerror 1 1 overload",     // a servo without a hardware error status
                            "hwerror 2 3 overload",     // no such device
                            "hwerror 1 3 sparks", "hwerror 1 3 overload,", "hwerror 1 3 0", "hwerror 1 3 256",
                            "hwerror 1 3"}) {
        const auto r = ExecuteControlCommand(bus, bad);
        EXPECT_EQ(r.reply.rfind("error: ", 0), 0U) << bad << " -> " << r.reply;
    }
}

TEST(ControlCommandText, HeatHoldsATemperatureAndOverheatsAboveTheLimit) {
    // An AX-12 (limit 70 degrees), an XL330-M077 (limit 70 degrees) and the IOBOX2, which measures none.
    VirtualBus bus({{12, 1, 1, 1, {}}, {1190, 1, 1, 3, {}}, {16416, 200, 1, 1, {}}});
    // Addresses in the XL330's table; the AX-12 keeps its temperature at 43, which is read
    // directly further down.
    constexpr int kPresentTemperature = 146, kHardwareError = 70;
    EXPECT_EQ(ExecuteControlCommand(bus, "heat 1 3 65").reply, "ok\n");
    bus.inspect([](const SimDevice& d) {
        if (d.generation() != 3) return;
        EXPECT_EQ(d.memory().u8(kPresentTemperature), 65);
        EXPECT_EQ(d.memory().u8(kHardwareError), 0) << "below its limit: no error";
    });
    EXPECT_EQ(ExecuteControlCommand(bus, "heat 1 3 75").reply, "ok\n");
    bus.inspect([](const SimDevice& d) {
        if (d.generation() != 3) return;
        EXPECT_EQ(d.memory().u8(kPresentTemperature), 75);
        EXPECT_EQ(d.memory().u8(kHardwareError), 0x04) << "overheating";
        EXPECT_TRUE(d.hardwareAlert());
    });
    EXPECT_EQ(ExecuteControlCommand(bus, "heat 1 3 none").reply, "ok\n");
    // A Protocol 1.0 servo reports overheating in the alarm bits of its status packets.
    EXPECT_EQ(ExecuteControlCommand(bus, "heat 1 1 60").reply, "ok\n");
    bus.inspect([](const SimDevice& d) {
        if (d.model() == 12) {
            EXPECT_EQ(d.alarms(), 0);
        }
    });
    // 85 is above the limit of 70, so alarm bit 0x04 appears, where 60 left the alarms at 0.
    EXPECT_EQ(ExecuteControlCommand(bus, "heat 1 1 85").reply, "ok\n");
    bus.inspect([](const SimDevice& d) {
        if (d.model() != 12) return;
        EXPECT_EQ(d.memory().u8(43), 85);
        EXPECT_EQ(d.alarms(), 0x04);
    });
    for (const char* bad : {"heat 200 1 60",  // the IOBOX2 measures no temperature
                            "heat 2 3 60",    // no such device
                            "heat 1 3 hot", "heat 1 3 201", "heat 1 3 -5", "heat 1 3"}) {
        const auto r = ExecuteControlCommand(bus, bad);
        EXPECT_EQ(r.reply.rfind("error: ", 0), 0U) << bad << " -> " << r.reply;
    }
}

}  // namespace
}  // namespace korven::vbus::test
