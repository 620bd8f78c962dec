// korven-cli watch end to end against korven-vbus: both real processes over a real pseudo-terminal, the
// CSV file on disk. Devices are set up with korven-cli write and taken away through the virtual bus's
// control socket while the tool samples.

#include "CliTestSupport.h"

#include "ops/watch/CsvRecorder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace korven::cli::test {
namespace {

using testsupport::ChildProcess;
using testsupport::VirtualBusProcess;

std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(ops::SplitCsvLine(line));
    return rows;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WatchCommand : public ::testing::Test {
protected:
    // Generation 1 at 1000000 bit/s: an AX-12 (ID 1) and an AX-18 (ID 2).
    WatchCommand() : bus_(VirtualBusProcess::deviceArgs({"12:1:1:1", "18:2:1:1"})) {}

    std::vector<std::string> watchArgs(std::vector<std::string> more) const {
        std::vector<std::string> args{"watch", "--port", bus_.ptyPath(), "--protocol", "1", "--baud", "1000000",
                                      "--offset", kTestOffset};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    void write(int id, int address, const std::string& value) const {
        const ProcessResult r = RunCli({"write", "--port", bus_.ptyPath(), "--protocol", "1", "--baud", "1000000",
                                        "--offset", kTestOffset, "--id", std::to_string(id), "--address",
                                        std::to_string(address), value});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::string csvPath() const { return (dir_.path() / "watch.csv").string(); }

    VirtualBusProcess bus_;
    testsupport::TempDir dir_;
};

// Devices in the order given, items in the order given (one by caption in other letters, one by address),
// engineering values with the display format's decimals, raw values with --raw, the grid's text on stdout.
TEST_F(WatchCommand, CsvHoldsTheItemsOfEachDeviceInTheOrderGiven) {
    ASSERT_TRUE(bus_.started());
    write(2, 32, "100");  // moving speed: 11.40 rpm
    write(1, 32, "200");  // 22.80 rpm
    write(2, 26, "3");    // CW compliance margin: no unit
    const ProcessResult r =
        RunCli(watchArgs({"--id", "2,1", "--item", "MOVING speed (l)", "--item", "26", "--count", "5", "--csv", csvPath()}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");  // the samples went to the file
    EXPECT_NE(r.err.find("5 samples in"), std::string::npos) << r.err;
    const auto rows = readCsv(csvPath());
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time (s)", "AX-18 ID 2: Moving Speed (L) (rpm)",
                                                 "AX-18 ID 2: CW Compliance Margin", "AX-12 ID 1: Moving Speed (L) (rpm)",
                                                 "AX-12 ID 1: CW Compliance Margin"}));
    double last = -1;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 5U);
        const double t = std::stod(rows[i][0]);
        EXPECT_GT(t, last);
        last = t;
        EXPECT_EQ(rows[i][1], "11.40");
        EXPECT_EQ(rows[i][2], "3");
        EXPECT_EQ(rows[i][3], "22.80");
        EXPECT_EQ(rows[i][4], "1");  // the AX-12's factory margin
    }

    const ProcessResult raw =
        RunCli(watchArgs({"--id", "2", "--item", "32", "--count", "2", "--raw", "--csv", csvPath()}));
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const auto rawRows = readCsv(csvPath());
    ASSERT_EQ(rawRows.size(), 3U);
    EXPECT_EQ(rawRows[0][1], "AX-18 ID 2: Moving Speed (L) (raw)");
    EXPECT_EQ(rawRows[2][1], "100");

    const ProcessResult text = RunCli(watchArgs({"--id", "1,2", "--item", "32", "--count", "3"}));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto lines = Lines(text.out);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(Fields(lines[2]).size(), 3U);
    EXPECT_EQ(Fields(lines[2])[1], "200 (22.80rpm)");
    EXPECT_EQ(Fields(lines[2])[2], "100 (11.40rpm)");

    const ProcessResult json = RunCli(watchArgs({"--id", "1", "--item", "32", "--count", "2", "--json"}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto records = ParseJsonArray(json.out);
    ASSERT_TRUE(records) << json.out;
    ASSERT_EQ(records->size(), 2);
    const QJsonObject o = (*records)[1].toObject();
    EXPECT_EQ(Str(o, "model"), "AX-12");
    EXPECT_EQ(Str(o, "unit"), "rpm");
    EXPECT_DOUBLE_EQ(o.value("value").toDouble(), 200 * 0.114);
    EXPECT_EQ(Str(o, "text"), "200 (22.80rpm)");
}

// Items a device lacks, ambiguous or misspelt captions and addresses inside an item are refused before
// any sampling, naming the device; so are bad options.
TEST_F(WatchCommand, ItemsThatAreNotInEveryTableAreRefused) {
    ASSERT_TRUE(bus_.started());
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    } const cases[] = {
        {{"--id", "1", "--item", "Moving Sped"}, 2,
         "device 1 (AX-12): no item is called \"Moving Sped\"; near: \"Moving Speed (L)\" at 32"},
        {{"--id", "1", "--item", "33"}, 2, "no item starts at address 33"},
        {{"--id", "1,2", "--item", "1000"}, 2, "device 1 (AX-12): no item starts at address 1000"},
        {{"--id", "1", "--item", "32", "--count", "0"}, 2, "--count"},
        {{"--id", "1", "--item", "32", "--count", "2", "--duration", "1"}, 2, "either --duration or --count"},
        {{"--id", "1,x", "--item", "32"}, 2, "--id must list"},
        {{"--id", "1"}, 2, "--item"},
        {{"--id", "7", "--item", "32", "--count", "1"}, 1, "device 7"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = RunCli(watchArgs(c.args));
        EXPECT_EQ(r.exitCode, c.exit) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// A device taken off the bus mid-run is reported once on stderr with its ID and the time; its columns
// stay empty from then on while the other device is still sampled.
TEST_F(WatchCommand, ADeviceLostMidRunLeavesItsColumnsEmpty) {
    ASSERT_TRUE(bus_.started());
    // The device goes once six samples of it have been printed; the run ends (Ctrl-C) once six have come
    // without it: each step waits for what the tool printed, not for the time it might take.
    const std::string errPath = (dir_.path() / "watch.err").string();
    ChildProcess cli("/bin/sh",
                     {"-c", "exec \"$0\" \"$@\" 2>" + errPath, std::string(KORVEN_BIN_DIR) + "/korven-cli", "watch",
                      "--port", bus_.ptyPath(), "--protocol", "1", "--baud", "1000000", "--offset", kTestOffset, "--id",
                      "1,2", "--item", "36", "--item", "43", "--duration", "120", "--csv", csvPath(), "--json"},
                     {});
    ASSERT_TRUE(cli.started());
    const auto samplesOfDevice2 = [&](bool answering) {
        for (int seen = 0; seen < 6;) {
            const auto line = cli.readLine(std::chrono::seconds(20));
            if (!line) return false;
            if (line->find("\"id\":2,") != std::string::npos && line->find("\"address\":36,") != std::string::npos)
                seen += (line->find("\"text\":\"\"") == std::string::npos) == answering ? 1 : 0;
        }
        return true;
    };
    ASSERT_TRUE(samplesOfDevice2(true));
    EXPECT_NE(bus_.control("remove 2 1").find("ok"), std::string::npos);
    ASSERT_TRUE(samplesOfDevice2(false));
    cli.signal(SIGINT);
    while (cli.readLine(std::chrono::seconds(10))) {
    }
    ASSERT_EQ(cli.waitExit(std::chrono::seconds(10)), 0);
    const std::string err = fileText(errPath);
    EXPECT_NE(err.find("Device 2 stopped answering at "), std::string::npos) << err;
    EXPECT_EQ(err.find("Device 1 stopped"), std::string::npos) << err;
    const auto rows = readCsv(csvPath());
    ASSERT_GT(rows.size(), 3U);
    std::size_t whole = 0, lost = 0;
    bool lostSeen = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 5U) << i;
        EXPECT_FALSE(rows[i][1].empty());  // device 1 goes on
        EXPECT_FALSE(rows[i][2].empty());
        const bool gone = rows[i][3].empty() && rows[i][4].empty();
        EXPECT_TRUE(gone || (!rows[i][3].empty() && !rows[i][4].empty()));
        if (lostSeen) {
            EXPECT_TRUE(gone) << "row " << i;  // it never comes back
        }
        lostSeen = lostSeen || gone;
        (gone ? lost : whole) += 1;
    }
    EXPECT_GT(whole, 5U);
    EXPECT_GT(lost, 5U);
}

// Ctrl-C ends the run at once and cleanly: exit 0, the CSV file ends with a whole row, the JSON array on
// stdout is closed.
TEST_F(WatchCommand, CtrlCEndsWithTheFilesComplete) {
    ASSERT_TRUE(bus_.started());
    ChildProcess cli(std::string(KORVEN_BIN_DIR) + "/korven-cli",
                     {"watch", "--port", bus_.ptyPath(), "--protocol", "1", "--baud", "1000000", "--offset", kTestOffset,
                      "--id", "1,2", "--item", "36", "--interval", "5", "--csv", csvPath(), "--json"},
                     {});
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.readUntil("{", std::chrono::seconds(20)));  // sampling under way
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cli.signal(SIGINT);
    std::string rest;
    while (const auto line = cli.readLine(std::chrono::seconds(10))) rest += *line + "\n";
    EXPECT_EQ(cli.waitExit(std::chrono::seconds(10)), 0);
    EXPECT_EQ(rest.substr(rest.size() - 2), "]\n");
    const std::string text = fileText(csvPath());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto rows = readCsv(csvPath());
    ASSERT_GT(rows.size(), 3U);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 3U);
    EXPECT_FALSE(rows.back()[2].empty());
}

}  // namespace
}  // namespace korven::cli::test

namespace korven::cli::test {
namespace {

// The summary's sample and read counts.
std::pair<long long, long long> SamplesAndReads(const std::string& err) {
    const auto at = err.rfind(" samples in ");
    if (at == std::string::npos) return {-1, -1};
    long long samples = -1;
    long long reads = -1;
    double seconds = 0;
    double rate = 0;
    const auto lineStart = err.rfind('\n', at);
    std::sscanf(err.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1),
                "%lld samples in %lf s (%lf samples/s, %lld reads)", &samples, &seconds, &rate, &reads);
    return {samples, reads};
}

// Devices whose model has the group reads are sampled together: one group read per sample for three
// Protocol 2.0 servos; under Protocol 1.0 one bulk read for the two MX-28 and a read of its own for the
// AX-12, which has no bulk read.
TEST(WatchGroupReads, OneGroupReadPerSampleForTheModelsThatHaveThem) {
    struct Case {
        std::vector<std::string> devices;
        std::string protocol;
        std::vector<std::string> items;
        long long readsPerSample;
    } const cases[] = {
        {{"XM430-W350:1:3:3", "XM430-W350:2:3:3", "MX-28(2.0):3:3:3"}, "3", {"132", "128"}, 1},
        {{"MX-28:1:1:1", "MX-28:2:1:1", "AX-12:3:1:1"}, "1", {"36", "38"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices.front());
        VirtualBusProcess bus(VirtualBusProcess::deviceArgs(c.devices));
        ASSERT_TRUE(bus.started());
        std::vector<std::string> args{"watch", "--port", bus.ptyPath(), "--protocol", c.protocol, "--baud", "1000000",
                                      "--offset", kTestOffset, "--id", "1,2,3", "--count", "20"};
        for (const std::string& item : c.items) args.insert(args.end(), {"--item", item});
        const ProcessResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(SamplesAndReads(r.err), std::make_pair(20LL, 20 * c.readsPerSample)) << r.err;
        // Every sample holds every device's values.
        std::istringstream lines(r.out);
        int rows = 0;
        for (std::string line; std::getline(lines, line); ++rows)
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
        EXPECT_EQ(rows, 20);
    }
}

// Where every device of a group read has the fast reads (the X series from firmware 45), watch asks for
// them; one model without them among the devices makes it the plain sync read.
TEST(WatchGroupReads, FastSyncReadWhenEveryDeviceHasIt) {
    struct Case {
        std::vector<std::string> devices;
        bool fast;
    } const cases[] = {
        {{"XM430-W350:1:3:3", "XL330-M288:2:3:3", "XM540-W270:3:3:3"}, true},
        {{"XM430-W350:1:3:3", "XL330-M288:2:3:3", "MX-28(2.0):3:3:3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices.back());
        VirtualBusProcess bus(VirtualBusProcess::deviceArgs(c.devices));
        ASSERT_TRUE(bus.started());
        const ProcessResult r = RunCli({"watch", "--port", bus.ptyPath(), "--protocol", "3", "--baud", "1000000",
                                        "--offset", kTestOffset, "--id", "1,2,3", "--item", "132", "--count", "5",
                                        "--trace"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(SamplesAndReads(r.err), std::make_pair(5LL, 5LL)) << r.err;
        EXPECT_EQ(r.err.find("fast sync read 132 +4 from 3 IDs") != std::string::npos, c.fast) << r.err;
        EXPECT_EQ(r.err.find("> broadcast sync read 132 +4 from 3 IDs") != std::string::npos, !c.fast) << r.err;
        std::istringstream lines(r.out);
        int rows = 0;
        for (std::string line; std::getline(lines, line); ++rows)
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
        EXPECT_EQ(rows, 5);
    }
}

// A device that stops answering in the middle of group reads loses only its own columns.
TEST(WatchGroupReads, ASilentDeviceLeavesTheOthersTheirValues) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"XM430-W350:1:3:3", "XM430-W350:2:3:3", "XM430-W350:3:3:3"}));
    ASSERT_TRUE(bus.started());
    testsupport::TempDir dir;
    const std::string csv = (dir.path() / "watch.csv").string();
    auto run = std::async(std::launch::async, [&] {
        return RunCli({"watch", "--port", bus.ptyPath(), "--protocol", "3", "--baud", "1000000", "--offset",
                       kTestOffset, "--id", "1,2,3", "--item", "132", "--duration", "3", "--csv", csv});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(bus.control("fault 2 3 drop"), "ok\n");
    const ProcessResult r = run.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Device 2 stopped answering at "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Device 1 stopped"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Device 3 stopped"), std::string::npos) << r.err;
    const auto rows = readCsv(csv);
    ASSERT_GT(rows.size(), 3U);
    std::size_t gone = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4U) << i;
        EXPECT_FALSE(rows[i][1].empty()) << i;
        EXPECT_FALSE(rows[i][3].empty()) << i;
        if (rows[i][2].empty()) ++gone;
    }
    EXPECT_GT(gone, 5U);
}

}  // namespace
}  // namespace korven::cli::test
