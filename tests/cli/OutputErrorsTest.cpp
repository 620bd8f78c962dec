// Failed writes and lost ports as the tool meets them: standard output on /dev/full or a closed pipe, a
// file that hits its size limit, SIGPIPE, an output named twice, and a virtual bus that vanishes and
// comes back under the same name. Real processes, real files, korven-vbus.

#include "CliTestSupport.h"

#include "ops/watch/CsvRecorder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace korven::cli::test {
namespace {

using testsupport::ChildProcess;
using testsupport::VirtualBusProcess;
using namespace std::chrono_literals;

std::string Cli() { return std::string(KORVEN_BIN_DIR) + "/korven-cli"; }

std::string Quoted(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        line += " '";
        for (const char c : w) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}

// `script` run by bash; the tool is "$CLI".
ProcessResult Bash(const std::string& script, std::chrono::milliseconds timeout = 60s) {
    return RunProcess({"/bin/bash", "-c", "CLI=" + Quoted({Cli()}).substr(1) + "; " + script}, timeout);
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(ops::SplitCsvLine(line));
    return rows;
}

// Every row of a recording is whole: as many fields as the header, the file ends with a line break.
void ExpectWholeRows(const std::string& path) {
    const std::string text = testsupport::ReadText(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto rows = CsvRows(path);
    for (std::size_t i = 1; i < rows.size(); ++i) ASSERT_EQ(rows[i].size(), rows[0].size()) << "row " << i;
}

class OutputErrors : public ::testing::Test {
protected:
    OutputErrors() : bus_(VirtualBusProcess::deviceArgs({"12:1:1:1"})) {}

    std::vector<std::string> onBus(const std::string& command, std::vector<std::string> more) const {
        std::vector<std::string> args{command, "--port", bus_.ptyPath(), "--protocol", "1", "--baud", "1000000",
                                      "--offset", kTestOffset};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    VirtualBusProcess bus_;
    testsupport::TempDir dir_;
};

// Standard output on a full device: every command ends with exit 2 and one message, not exit 0.
TEST_F(OutputErrors, AFullStandardOutputEndsEveryCommandWithExit2) {
    ASSERT_TRUE(bus_.started());
    const std::vector<std::vector<std::string>> commands = {
        {"table", "--protocol", "1", "12"},
        {"ports"},
        {"--help"},
        onBus("read", {"--id", "1"}),
        onBus("scan", {"--ids", "0-3"}),
        onBus("watch", {"--id", "1", "--item", "36", "--count", "50"}),
        onBus("watch", {"--id", "1", "--item", "36", "--count", "50", "--json"}),
        {"discover", "--port", bus_.ptyPath(), "--protocols", "1", "--rates", "1000000", "--ids", "0-2"},
        {"sniff", "--port", bus_.ptyPath(), "--baud", "1000000", "--duration", "1"},
    };
    for (const auto& args : commands) {
        const ProcessResult r = Bash("exec \"$CLI\"" + Quoted(args) + " >/dev/full");
        EXPECT_EQ(r.exitCode, 2) << args[0] << "\n" << r.err;
        EXPECT_EQ(Count(r.err, "korven-cli: "), 1U) << r.err;
        EXPECT_NE(r.err.find("Cannot write to standard output: No space left on device."), std::string::npos) << r.err;
    }
}

// A trace file on a full device ends the command with exit 2; one that hits the size limit keeps whole
// lines only, as does a recording.
TEST_F(OutputErrors, FullFilesEndTheCommandAndStayWhole) {
    ASSERT_TRUE(bus_.started());
    const ProcessResult full = Bash("exec \"$CLI\"" + Quoted(onBus("read", {"--id", "1", "--trace-file", "/dev/full"})) + " >/dev/null");
    EXPECT_EQ(full.exitCode, 2) << full.err;
    EXPECT_EQ(Count(full.err, "korven-cli: "), 1U) << full.err;
    EXPECT_NE(full.err.find("Cannot write /dev/full: No space left on device."), std::string::npos) << full.err;

    // 16 blocks of 512 bytes: the trace of a scan and the rows of a long watch run both outgrow it.
    const std::string trace = path("trace.csv");
    const ProcessResult traced = Bash("ulimit -f 16; exec \"$CLI\"" +
                                      Quoted(onBus("scan", {"--ids", "0-253", "--trace-file", trace})));
    EXPECT_EQ(traced.exitCode, 2) << traced.err;
    EXPECT_NE(traced.err.find("File too large"), std::string::npos) << traced.err;
    const std::string text = testsupport::ReadText(trace);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    const std::string csv = path("watch.csv");
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult watched =
        Bash("ulimit -f 16; exec \"$CLI\"" + Quoted(onBus("watch", {"--id", "1", "--item", "36", "--item", "43",
                                                                     "--duration", "60", "--csv", csv})));
    EXPECT_EQ(watched.exitCode, 2) << watched.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // at the first failure, not after 60 s
    EXPECT_EQ(Count(watched.err, "korven-cli: "), 1U) << watched.err;
    ExpectWholeRows(csv);
    EXPECT_GT(CsvRows(csv).size(), 10U);
}

// A closed pipe, with SIGPIPE ignored as some shells and services start programs: watch ends at once
// with exit 2 instead of sampling on, its recording whole.
TEST_F(OutputErrors, AClosedPipeEndsWatch) {
    ASSERT_TRUE(bus_.started());
    const std::string csv = path("piped.csv");
    const ProcessResult r = Bash("trap '' PIPE; \"$CLI\"" +
                                     Quoted(onBus("watch", {"--id", "1", "--item", "36", "--csv", csv, "--json"})) +
                                     " | head -c 1 >/dev/null; echo \"status ${PIPESTATUS[0]}\"",
                                 60s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(r.out.find("status 2"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("Cannot write to standard output: Broken pipe."), std::string::npos) << r.err;
    ExpectWholeRows(csv);
}

// SIGPIPE ends watch as Ctrl-C does: every sample printed on stdout is in the recording.
TEST_F(OutputErrors, SigpipeLeavesTheRecordingCompleteToTheLastSample) {
    ASSERT_TRUE(bus_.started());
    const std::string csv = path("signalled.csv");
    ChildProcess cli(Cli(), onBus("watch", {"--id", "1", "--item", "36", "--interval", "2", "--csv", csv, "--json"}), {});
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.readUntil("{", 20s));
    std::this_thread::sleep_for(300ms);  // some rows wait in the recording's buffer
    cli.signal(SIGPIPE);
    std::size_t records = 1;  // the one readUntil took
    std::string last;
    while (const auto line = cli.readLine(10s)) {
        if (line->find("\"time\"") == std::string::npos) continue;
        ++records;
        last = *line;
    }
    EXPECT_EQ(cli.waitExit(10s), 0);
    ExpectWholeRows(csv);
    const auto rows = CsvRows(csv);
    ASSERT_GT(rows.size(), 1U);
    EXPECT_EQ(rows.size() - 1, records);  // one record a sample: one item
    ASSERT_FALSE(last.empty());
    if (last.back() == ',') last.pop_back();
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(last)).object();
    EXPECT_NEAR(std::stod(rows.back()[0]), o.value("time").toDouble(), 1e-5);
}

// Every option is checked before a file is touched; two outputs on one file are refused.
TEST_F(OutputErrors, OptionsAreCheckedBeforeAnyFileIsOpened) {
    ASSERT_TRUE(bus_.started());
    const std::string existing = path("existing.csv");
    testsupport::WriteText(existing, "keep me\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } const cases[] = {
        {{"discover", "--port", bus_.ptyPath(), "--trace-file", existing, "--rates", "0"}, "--rates"},
        {onBus("watch", {"--id", "1", "--item", "36", "--count", "0", "--trace-file", existing}), "--count"},
        {onBus("watch", {"--id", "1", "--item", "36", "--count", "1", "--csv", existing, "--trace-file", existing}),
         "--csv and --trace-file name the same file"},
        {onBus("watch", {"--id", "1", "--item", "36", "--count", "1", "--csv", existing, "--trace-file",
                         (dir_.path() / "." / "existing.csv").string()}),
         "name the same file"},
        {onBus("backup", {"--id", "1", "--out", existing, "--trace-file", existing}), "name the same file"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::ReadText(existing), "keep me\n") << c.says;
    }
}

// The bus vanishes mid-run: watch says so once, opens the port again by its name when the bus comes
// back, and samples on; while it is away no empty rows pile up.
TEST(LostPort, WatchReopensThePortWhenTheBusComesBack) {
    const auto devices = VirtualBusProcess::deviceArgs({"12:1:1:1"});
    auto bus = std::make_unique<VirtualBusProcess>(devices);
    ASSERT_TRUE(bus->started());
    const std::string name = bus->name();
    testsupport::TempDir dir;
    const std::string csv = (dir / "lost.csv").string();
    ChildProcess cli(Cli(),
                     {"watch", "--port", bus->linkPath(), "--protocol", "1", "--baud", "1000000", "--offset", kTestOffset,
                      "--id", "1", "--item", "36", "--duration", "600", "--csv", csv, "--json"},
                     {});
    ASSERT_TRUE(cli.readUntil("{", 20s));
    bus->kill();
    bus.reset();
    std::this_thread::sleep_for(1500ms);
    bus = std::make_unique<VirtualBusProcess>(devices, name);
    ASSERT_TRUE(bus->started());
    // Records after the return: the port is back.
    std::size_t after = 0;
    while (after < 20) {
        ASSERT_TRUE(cli.readUntil("{", 20s));
        ++after;
    }
    cli.signal(SIGINT);
    EXPECT_EQ(cli.waitExit(20s), 0);
    ExpectWholeRows(csv);
    const auto rows = CsvRows(csv);
    std::size_t empty = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) empty += rows[i][1].empty() ? 1U : 0U;
    EXPECT_LE(empty, 1U);  // nothing was read while the port was gone: no rows for that time
}

// A bus that does not come back ends watch with exit 1 (not exit 0 after empty rows); a device that
// stops answering on a live port is retried once a second, not spun on.
TEST(LostPort, WatchEndsWithExit1WhenThePortStaysAway) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    testsupport::TempDir dir;
    const std::string csv = (dir / "gone.csv").string();
    auto run = std::async(std::launch::async, [&] {
        return RunCli({"watch", "--port", bus.linkPath(), "--protocol", "1", "--baud", "1000000", "--offset", kTestOffset,
                       "--id", "1", "--item", "36", "--duration", "600", "--csv", csv});
    });
    std::this_thread::sleep_for(1s);
    bus.kill();
    const ProcessResult r = run.get();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Count(r.err, "failed at "), 1U) << r.err;
    EXPECT_NE(r.err.find("did not come back within 10 s"), std::string::npos) << r.err;
    ExpectWholeRows(csv);

    VirtualBusProcess quiet(VirtualBusProcess::deviceArgs({"12:1:1:1"}));
    ASSERT_TRUE(quiet.started());
    auto silent = std::async(std::launch::async, [&] {
        return RunCli({"watch", "--port", quiet.ptyPath(), "--protocol", "1", "--baud", "1000000", "--offset", kTestOffset,
                       "--id", "1", "--item", "36", "--duration", "4", "--csv", csv});
    });
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(quiet.control("remove 1 1").find("ok"), std::string::npos);
    const ProcessResult s = silent.get();
    EXPECT_EQ(s.exitCode, 0) << s.err;
    std::size_t empty = 0;
    for (const auto& row : CsvRows(csv)) empty += row.size() > 1 && row[1].empty() ? 1U : 0U;
    EXPECT_GE(empty, 3U);
    EXPECT_LE(empty, 8U);  // one try a second (and the three misses that found it silent)
}

}  // namespace
}  // namespace korven::cli::test
