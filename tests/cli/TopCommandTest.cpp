// korven-cli top end to end against korven-vbus: the table of every device, its JSON records, a device
// that stops answering or raises a hardware error, and Ctrl-C.

#include "CliTestSupport.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace korven::cli::test {
namespace {

using testsupport::ChildProcess;
using testsupport::VirtualBusProcess;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> TopArgs(const VirtualBusProcess& bus, const std::string& protocol,
                                 std::vector<std::string> more) {
    std::vector<std::string> args{"top", "--port", bus.ptyPath(), "--protocol", protocol, "--baud", "1000000",
                                  "--offset", kTestOffset};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// One row per device with its values as the grid shows them, under both protocols; the devices of --ids
// that do not answer are named and left out; without --ids the broadcast ping finds them.
TEST(TopCommand, OneRowPerDeviceWithItsValues) {
    struct Case {
        std::vector<std::string> devices;
        std::string protocol;
        std::vector<std::string> rows;  // the start of each device's row: ID, model, torque, mode
    } const cases[] = {
        {{"XM430-W350:1:3:3", "XL330-M288:2:3:3"}, "3",
         {"1   XM430-W350  0 (torque off)  3 (position control", "2   XL330-M288  0 (torque off)  3 (position control"}},
        {{"AX-12:1:1:1", "MX-28:2:1:1"}, "1", {"1   AX-12  0 (off)  joint", "2   MX-28  0 (off)  joint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices.front());
        VirtualBusProcess bus(VirtualBusProcess::deviceArgs(c.devices));
        ASSERT_TRUE(bus.started());
        const ProcessResult r = RunCli(TopArgs(bus, c.protocol, {"--ids", "1,2,7", "--count", "2"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("Device 7 is left out: "), std::string::npos) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 9U) << r.out;  // two tables of a title, a header and two rows, a blank between
        EXPECT_EQ(lines[1].substr(0, 10), "ID  Model ");
        for (const char* caption : {"Torque", "Mode", "Goal", "Present", "Velocity", "Load/Current", "Voltage",
                                    "Temperature", "Hardware Error"})
            EXPECT_NE(lines[1].find(caption), std::string::npos) << caption;
        EXPECT_EQ(lines[2].substr(0, c.rows[0].size()), c.rows[0]);
        EXPECT_EQ(lines[3].substr(0, c.rows[1].size()), c.rows[1]);
        EXPECT_TRUE(lines[4].empty());
        EXPECT_NE(lines[2].find("none"), std::string::npos) << lines[2];  // no hardware error

        if (c.protocol == "1") continue;  // a ping of every ID in turn: slow at the tests' offset
        const ProcessResult found = RunCli(TopArgs(bus, c.protocol, {"--count", "1"}));
        ASSERT_EQ(found.exitCode, 0) << found.err;
        EXPECT_NE(found.out.find(", 2 devices"), std::string::npos) << found.out;
    }
}

// JSON: one record per refresh. A device that stops answering keeps its row without values, a hardware
// error raised meanwhile comes in words, and Ctrl-C ends the run with the array closed.
TEST(TopCommand, JsonRecordsShowSilentDevicesAndHardwareErrorsUntilCtrlC) {
    VirtualBusProcess bus(
        VirtualBusProcess::deviceArgs({"XM430-W350:1:3:3", "XM430-W350:2:3:3", "XM430-W350:3:3:3"}));
    ASSERT_TRUE(bus.started());
    ChildProcess cli(std::string(KORVEN_BIN_DIR) + "/korven-cli",
                     TopArgs(bus, "3", {"--ids", "1-3", "--interval", "20", "--json"}), {});
    ASSERT_TRUE(cli.started());
    std::string text;
    const auto first = cli.readUntil("[{", std::chrono::seconds(20));  // refreshing
    ASSERT_TRUE(first);
    text += *first + "\n";
    ASSERT_EQ(bus.control("fault 2 3 drop"), "ok\n");
    ASSERT_EQ(bus.control("hwerror 3 3 overheating"), "ok\n");
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
        const auto line = cli.readLine(std::chrono::seconds(10));
        ASSERT_TRUE(line);
        text += *line + "\n";
        seen = line->find("\"id\":2,\"model\":\"XM430-W350\",\"answered\":false") != std::string::npos &&
               line->find("overheating") != std::string::npos;
    }
    ASSERT_TRUE(seen) << text;
    cli.signal(SIGINT);
    while (const auto line = cli.readLine(std::chrono::seconds(10))) text += *line + "\n";
    EXPECT_EQ(cli.waitExit(std::chrono::seconds(10)), 0);
    const auto records = ParseJsonArray(text);
    ASSERT_TRUE(records) << text;
    const QJsonObject last = records->last().toObject();
    const QJsonArray devices = last["devices"].toArray();
    ASSERT_EQ(devices.size(), 3);
    const QJsonObject one = devices[0].toObject();
    EXPECT_TRUE(one["answered"].toBool());
    EXPECT_EQ(one["torque"].toString(), "0 (torque off)");
    EXPECT_TRUE(one["present"].toString().endsWith("pulse)"));
    const QJsonObject two = devices[1].toObject();
    EXPECT_FALSE(two["answered"].toBool());
    EXPECT_TRUE(two["present"].isNull());
    const QJsonObject three = devices[2].toObject();
    EXPECT_TRUE(three["answered"].toBool());
    EXPECT_TRUE(three["hardware_error"].toString().contains("overheating")) << three["hardware_error"].toString().toStdString();
}

}  // namespace
}  // namespace korven::cli::test
