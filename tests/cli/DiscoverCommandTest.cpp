// korven-cli discover and assign as real processes against virtual buses with a 1 ms adapter model:
// a mixed bus (several rates, both families, two devices sharing an ID, an unknown model), and
// commissioning devices plugged in one at a time through the bus's control socket.

#include "CliTestSupport.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualBusProcess.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <thread>

namespace korven::cli::test {
namespace {

using testsupport::ChildProcess;
using testsupport::VirtualBusProcess;
using namespace std::chrono_literals;

// protocol, rate, ID, model (-1: null), name, conflict
using Record = std::tuple<int, int, int, int, std::string, bool>;

// A null model needs its own value because toInt would turn it into 0. A missing model key is
// undefined and not null, so it yields 0 and cannot pass for the expected -1.
Record ToRecord(const QJsonObject& o) {
    const QJsonValue model = o.value("model");
    return {o.value("protocol").toInt(), o.value("rate").toInt(), o.value("id").toInt(),
            model.isNull() ? -1 : model.toInt(), Str(o, "name"), o.value("conflict").toBool()};
}

// The records of `discover --json`; a line that is no JSON object fails the test.
std::set<Record> Records(const std::string& out) {
    std::set<Record> records;
    for (const std::string& line : Lines(out)) {
        const auto o = ParseJsonObject(line);
        EXPECT_TRUE(o) << line;
        if (o) records.insert(ToRecord(*o));
    }
    return records;
}

class DiscoverCommand : public ::testing::Test {
protected:
    // AX-12 at 1000000 and an MX-28 at its factory 57143 (protocol 1.0); an XL-320 at 115200 and a PRO
    // at 3000000 (protocol 2.0); an AX-12 and an AX-18 both at ID 9; a model no catalogue knows at 9615.
    VirtualBusProcess bus{VirtualBusProcess::adapterArgs({"AX-12:1:1:1", "MX-28:7:34:1", "XL-320:3:2:2", "54024:5:5:3", "AX-12:9:1:1",
                                       "AX-18:9:1:1", "9999:11:207:1"})};
};

TEST_F(DiscoverCommand, FindsAMixedBusWithItsConflictAndUnknownModel) {
    ASSERT_TRUE(bus.started());
    const ProcessResult r = RunCli({"discover", "--port", bus.linkPath(), "--ids", "0-12", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::set<Record> records = Records(r.out);
    const std::set<Record> expected{
        {1, 1000000, 1, 12, "AX-12", false},     {1, 57143, 7, 29, "MX-28", false},
        {2, 115200, 3, 350, "XL-320", false},    {3, 3000000, 5, 54024, "H54-200-S500-R", false},
        {1, 1000000, 9, -1, "Unknown", true},    {1, 9615, 11, 9999, "Unknown", false}};
    EXPECT_EQ(records, expected) << r.out;
    EXPECT_EQ(Lines(r.out).size(), expected.size());  // each once
}

// Asking for protocol family 2 must bring up both the XL-320, shown as protocol 2, and the PRO,
// shown as 3. The protocol 1 devices on the same bus must stay out.
TEST_F(DiscoverCommand, NarrowsToFamiliesAndRatesAndPrintsATable) {
    ASSERT_TRUE(bus.started());
    const ProcessResult r =
        RunCli({"discover", "--port", bus.linkPath(), "--protocols", "2", "--rates", "115200,3000000", "--ids", "0-10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3U) << r.out;
    // Finding the text from position 0 at index 0 means the line starts with it; the heading after
    // NAME is left open. The two rows below are compared whole and so fix the column widths.
    EXPECT_EQ(lines[0].rfind("PROTOCOL  RATE      ID   MODEL  NAME", 0), 0U) << lines[0];
    EXPECT_EQ(lines[1], "2         115200    3    350    XL-320              no");
    EXPECT_EQ(lines[2], "3         3000000   5    54024  H54-200-S500-R      no");
}

// Today's servos of every Protocol 2.0 layout family, each at its own rate.
struct TodaysServo {
    const char* device;  // MODEL:ID:BAUDCODE:GEN
    int id;
    int model;
    const char* name;
    int rate;
};
const TodaysServo kTodaysServos[] = {
    {"XM430-W350:1:3:3", 1, 1020, "XM430-W350", 1000000},
    {"XL330-M288:2:1:3", 2, 1200, "XL330-M288", 57600},
    {"MX-28(2.0):3:2:3", 3, 30, "MX-28(2.0)", 115200},
    {"H54P-100-S500-R:4:4:3", 4, 2010, "H54P-100-S500-R", 2000000},
    {"XW540-T140:5:3:3", 5, 1180, "XW540-T140", 1000000},
    // The newest layouts; the Y series keeps its rate code at 12 and runs up to 10.5 Mbit/s (code 9).
    {"YM080-230-M001-RH:6:9:3", 6, 4120, "YM080-230-M001-RH", 10500000},
    {"XM335-T323:7:3:3", 7, 1710, "XM335-T323", 1000000},
    {"2XC430-W250:8:1:3", 8, 1160, "2XC430-W250", 57600},
    {"XD430-T210:9:2:3", 9, 1011, "XD430-T210", 115200},
};

TEST(DiscoverCommandTodaysServos, ReportsTheGenerationWhoseScanListsThemAndTheirOwnRate) {
    std::vector<std::string> devices;
    for (const TodaysServo& s : kTodaysServos) devices.emplace_back(s.device);
    VirtualBusProcess bus(VirtualBusProcess::adapterArgs(devices));
    ASSERT_TRUE(bus.started());
    const ProcessResult r = RunCli({"discover", "--port", bus.linkPath(), "--ids", "0-9", "--protocols", "2",
                                    "--rates", "57600,115200,1000000,2000000,10500000", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::set<Record> records = Records(r.out);
    std::set<Record> expected;
    for (const TodaysServo& s : kTodaysServos) expected.insert({3, s.rate, s.id, s.model, s.name, false});
    EXPECT_EQ(records, expected) << r.out;

    // The scan of the generation discover gave, at the rate it gave, lists each of them.
    for (const TodaysServo& s : kTodaysServos) {
        const ProcessResult scan = RunCli({"scan", "--port", bus.linkPath(), "--protocol", "3", "--baud",
                                           std::to_string(s.rate), "--ids", "0-9"});
        ASSERT_EQ(scan.exitCode, 0) << scan.err;
        const std::string row = std::to_string(s.id) + "\t" + s.name + "\t" + std::to_string(s.rate);
        const auto lines = Lines(scan.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row << " in\n" << scan.out;
    }
}

// The port cannot be opened, which would end in exit code 1, so a 2 shows that the arguments were
// refused first. The range 1-3 contains ID 1, where assign waits for new devices, and 253 is one
// above the highest protocol 2 device ID.
TEST(DiscoverCommandLine, RefusesWhatItCannotDo) {
    // Only the first entry spells out its type: the compiler deduces the list's element type from
    // it, as bare braces offer nothing to deduce from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"discover", "--port", "/nonexistent", "--protocols", "3"},
          {"discover", "--port", "/nonexistent", "--rates", "fast"},
          {"discover", "--port", "/nonexistent", "--ids", "300"},
          {"assign", "--port", "/nonexistent", "--protocol", "1", "--baud", "1000000", "--ids", "1-3"},
          {"assign", "--port", "/nonexistent", "--protocol", "2", "--baud", "1000000", "--ids", "253"},
          {"assign", "--port", "/nonexistent", "--protocol", "1", "--baud", "1000000", "--ids", "5", "--timeout", "0"}}) {
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args.back() << ": " << r.err;
    }
    const ProcessResult help = RunCli({"help", "discover"});
    EXPECT_NE(help.out.find("1000000, 57600, 115200, 2000000, 3000000, 4000000, 4500000, 9600"), std::string::npos)
        << help.out;
}

// ---- assign ----------------------------------------------------------------------------------------

// korven-cli assign with its standard error on the same lines as its records.
std::unique_ptr<ChildProcess> StartAssign(const std::string& port, const std::vector<std::string>& args) {
    // The shell receives the tool's path as $0 and the remaining arguments as "$@", so none of
    // them needs quoting. Because exec replaces the shell, a signal sent to the child reaches
    // korven-cli itself, and the exit code is the tool's own.
    std::vector<std::string> all{"-c", "exec \"$0\" \"$@\" 2>&1", std::string(KORVEN_BIN_DIR) + "/korven-cli",
                                 "assign", "--port", port, "--protocol", "1", "--baud", "1000000"};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>("/bin/sh", all, std::vector<std::string>{});
}

// The bus's answer to "list" includes an "ok" line, which is dropped. Sorting as text makes the
// result independent of the order in which the bus holds its devices.
std::vector<std::string> Devices(const VirtualBusProcess& bus) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(bus.control("list")))
        if (line != "ok") lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(AssignCommand, CommissionsDevicesPluggedOneAtATimeAndSkipsATakenId) {
    // A device already at ID 11, at the new rate only: ID 11 is taken there.
    VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"AX-12:11:3:1"}));
    ASSERT_TRUE(bus.started());
    const auto assign = StartAssign(bus.linkPath(), {"--ids", "10-13", "--new-baud", "500000", "--timeout", "60", "--json"});
    ASSERT_TRUE(assign->started());
    ASSERT_TRUE(assign->readUntil("waiting for a device at ID 1, 1000000 bit/s", 20s));
    std::vector<QJsonObject> records;
    std::vector<std::string> notes;
    for (const char* model : {"AX-12", "AX-18", "AX-12"}) {
        ASSERT_EQ(bus.control(std::string("add ") + model + ":1:1:1"), "ok\n");
        const auto line = assign->readUntil("{", 30s);
        ASSERT_TRUE(line) << model;
        notes.insert(notes.end(), assign->skipped().begin(), assign->skipped().end());
        const auto o = ParseJsonObject(*line);
        ASSERT_TRUE(o) << *line;
        records.push_back(*o);
    }
    EXPECT_EQ(assign->readUntil("done: ", 20s), "done: 3 assigned (ID 10, 12, 13)");
    EXPECT_EQ(assign->waitExit(10s), 0);

    ASSERT_EQ(records.size(), 3U);
    const int ids[] = {10, 12, 13};
    const int models[] = {12, 18, 12};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].value("id").toInt(), ids[i]);
        EXPECT_EQ(records[i].value("model").toInt(), models[i]);
        EXPECT_EQ(records[i].value("rate").toInt(), 500000);
    }
    EXPECT_EQ(Str(records[1], "name"), "AX-18");
    EXPECT_NE(std::find(notes.begin(), notes.end(), "ID 11 is taken: skipped"), notes.end());
    // The bus holds them at their new IDs and rate code 3; the device that held ID 11 is untouched.
    EXPECT_EQ(Devices(bus),
              (std::vector<std::string>{"12:10:3:1 AX-12", "12:11:3:1 AX-12", "12:13:3:1 AX-12", "18:12:3:1 AX-18"}));
}

// The rows of a device's table as `korven-cli read` prints them, the first `count` of them.
std::vector<std::string> Rows(const std::string& port, int rate, int id, std::size_t count) {
    const ProcessResult r =
        RunCli({"read", "--port", port, "--protocol", "3", "--baud", std::to_string(rate), "--id", std::to_string(id)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    lines.resize(std::min(lines.size(), count));
    return lines;
}

TEST(AssignCommand, GivesTodaysServosTheirNewIdAndRateThroughTheirOwnRegisters) {
    struct Case {
        const char* model;
        int number;
        int rate = 1000000;
        int code = 3;
    };
    for (const Case& c : {Case{"XL330-M288", 1200}, Case{"XM430-W350", 1020}, Case{"MX-28(2.0)", 30},
                          Case{"H54P-100-S500-R", 2010}, Case{"YM070-210-M001-RH", 4000, 10500000, 9},
                          Case{"XM335-T323", 1710}, Case{"2XC430-W250", 1160}, Case{"XD540-T270", 1101}}) {
        SCOPED_TRACE(c.model);
        // Factory-fresh: ID 1 at 57600 (code 1).
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({std::string(c.model) + ":1:1:3"}));
        ASSERT_TRUE(bus.started());
        const auto identityBefore = Rows(bus.linkPath(), 57600, 1, 7);  // model number, information, firmware
        ASSERT_EQ(identityBefore.size(), 7U);
        const ProcessResult r = RunCli({"assign", "--port", bus.linkPath(), "--protocol", "3", "--baud", "57600",
                                        "--ids", "10", "--new-baud", std::to_string(c.rate), "--timeout", "20", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1U) << r.out << r.err;
        const auto o = ParseJsonObject(lines[0]);
        ASSERT_TRUE(o) << lines[0];
        EXPECT_EQ(o->value("id").toInt(), 10);
        EXPECT_EQ(o->value("model").toInt(), c.number);
        EXPECT_EQ(o->value("rate").toInt(), c.rate);
        // ID 10 and the rate's code in the device's own ID and Baud Rate registers; its identity bytes as they were.
        EXPECT_EQ(Devices(bus), (std::vector<std::string>{std::to_string(c.number) + ":10:" + std::to_string(c.code) +
                                                          ":3 " + c.model}));
        EXPECT_EQ(Rows(bus.linkPath(), c.rate, 10, 7), identityBefore);
    }
}

TEST(AssignCommand, LeavesAProtocol2ModelItDoesNotKnowAlone) {
    // Protocol 2.0 devices keep their ID at 3 or at 7: writing either could damage an unknown one.
    VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"9999:1:1:2"}));
    ASSERT_TRUE(bus.started());
    const ProcessResult r = RunCli({"assign", "--port", bus.linkPath(), "--protocol", "2", "--baud", "57600", "--ids",
                                    "10", "--timeout", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the model 9999 at ID 1 is not in the catalogue"), std::string::npos) << r.err;
    EXPECT_EQ(Devices(bus), (std::vector<std::string>{"9999:1:1:2 Unknown"}));
}

TEST(AssignCommand, TwoDevicesPluggedAtOnceStopItWithoutAWrite) {
    VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"AX-12:1:1:1", "AX-12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    const auto assign = StartAssign(bus.linkPath(), {"--ids", "10-12", "--timeout", "30"});
    EXPECT_TRUE(assign->readUntil("korven-cli: two devices answer as ID 1: connect one at a time", 30s));
    EXPECT_EQ(assign->waitExit(10s), 1);
    EXPECT_EQ(Devices(bus), (std::vector<std::string>{"12:1:1:1 AX-12", "12:1:1:1 AX-12"}));
}

TEST(AssignCommand, CtrlCEndsItBetweenDevicesWithASummary) {
    VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"AX-12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    const auto assign = StartAssign(bus.linkPath(), {"--ids", "20-29", "--timeout", "60"});
    const auto line = assign->readUntil("20 ", 30s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "20   12     AX-12               1000000");
    ASSERT_TRUE(assign->readUntil("waiting for a device", 20s));
    assign->signal(SIGINT);
    EXPECT_EQ(assign->readUntil("interrupted: ", 20s), "interrupted: 1 assigned (ID 20)");
    EXPECT_EQ(assign->waitExit(10s), 130);
    EXPECT_EQ(Devices(bus), (std::vector<std::string>{"12:20:1:1 AX-12"}));
}

TEST(AssignCommand, EndsAfterTheTimeoutWithoutANewDevice) {
    VirtualBusProcess bus(VirtualBusProcess::adapterArgs({}));
    ASSERT_TRUE(bus.started());
    const ProcessResult r = RunCli({"assign", "--port", bus.linkPath(), "--protocol", "2", "--baud", "57600", "--ids",
                                    "3", "--timeout", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("no new device for 1 s: 0 assigned"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace korven::cli::test
