// --trace, --trace-file and sniff as real processes, against a virtual bus with a listening tap: the trace
// of a read is the bytes on the wire, and a listener on the tap hears the same transactions the trace
// reports, with the faults the bus was told to show. Discovery and commissioning trace as the bus
// libraries do; a listener keeps off a port another program holds.

#include "CliTestSupport.h"
#include "bus/trace/ListenPort.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace korven::cli::test {
namespace {

using namespace std::chrono_literals;
using testsupport::BackgroundProcess;
using testsupport::ChildProcess;
using testsupport::VirtualBusProcess;

// `korven-vbus --demo` with a listening tap, under names no other test uses.
class TappedBus {
public:
    TappedBus() : tap_("cli-tap-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)), bus_({"--demo", "--tap", tap_}) {
        if (!bus_.started()) return;
        tapLink_ = (std::filesystem::path(bus_.linkPath()).parent_path() / tap_).string();
        std::error_code ec;
        tapPty_ = std::filesystem::read_symlink(tapLink_, ec).string();
    }
    bool ready() const { return !tapPty_.empty(); }
    const std::string& link() const { return bus_.linkPath(); }
    const std::string& tapLink() const { return tapLink_; }
    const std::string& tapPty() const { return tapPty_; }
    void fault(const std::string& what) const {
        const std::string answer = bus_.control("fault 1 1 " + what);
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << answer;
    }

private:
    static inline int counter_ = 0;
    std::string tap_;
    testsupport::VirtualBusProcess bus_;
    std::string tapLink_, tapPty_;
};

std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    for (std::string byte; in >> byte;) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

// The last field of each CSV row (the bytes), in order.
std::vector<std::uint8_t> CsvBytes(const std::string& path, std::size_t& rows) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "time_us,direction,id,instruction,summary,errors,round_trip_us,outcome,origin,bytes");
    std::vector<std::uint8_t> out;
    rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        const auto b = FromHex(line.substr(line.rfind(',') + 1));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

bool Says(const std::vector<std::string>& said, const std::string& line) {
    return std::find(said.begin(), said.end(), line) != said.end();
}

bool SaysOneStartingWith(const std::vector<std::string>& said, const std::string& start) {
    return std::any_of(said.begin(), said.end(), [&](const std::string& s) { return s.starts_with(start); });
}

TEST(CliTrace, TraceOfAReadIsTheBytesOnTheWire) {
    TappedBus bus;
    ASSERT_TRUE(bus.ready());
    std::string why;
    auto tap = trace::ListenPort::open(bus.tapPty(), 1'000'000, why);
    ASSERT_TRUE(tap) << why;
    const std::string csv = testing::TempDir() + "/cli-trace-" + std::to_string(::getpid()) + ".csv";
    const ProcessResult r = RunCli({"read", "--port", bus.link(), "--protocol", "1", "--baud", "1000000", "--id", "1",
                                    "--offset", kTestOffset, "--trace", "--trace-file", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::size_t rows = 0;
    const std::vector<std::uint8_t> traced = CsvBytes(csv, rows);
    ASSERT_GE(rows, 2u);
    // Everything the tap heard, until it has been quiet for a while after the trace's last byte.
    std::vector<std::uint8_t> wire;
    std::array<std::uint8_t, 4096> buffer{};
    for (int quiet = 0; quiet < (wire.size() >= traced.size() ? 2 : 25);) {
        std::size_t n = 0;
        const auto got = tap->read(buffer, 200ms, n);
        ASSERT_NE(got, trace::ListenPort::Read::Gone);
        if (got == trace::ListenPort::Read::Data)
            wire.insert(wire.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        else
            ++quiet;
    }
    EXPECT_EQ(wire, traced);
    // One decoded line on stderr per packet, with its time, and the round trip on replies.
    const auto said = Said(r.err);
    EXPECT_EQ(said.size(), rows);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "-> 1 read 0 +5");
    EXPECT_EQ(said[1], "<- 1 read 0 +5 -> 5 bytes");
    EXPECT_NE(r.err.find(" ms\n"), std::string::npos);
    ::unlink(csv.c_str());
}

TEST(CliTrace, SniffOnTheTapHearsWhatTheTraceReportsAndTheFaults) {
    TappedBus bus;
    ASSERT_TRUE(bus.ready());
    BackgroundProcess sniff({std::string(KORVEN_BIN_DIR) + "/korven-cli", "sniff", "--port", bus.tapLink(), "--baud",
                             "1000000", "--protocol", "1", "--reply-window", kTestOffset});
    const auto first = sniff.readLine(20s);
    ASSERT_TRUE(first && first->starts_with("Listening on ")) << first.value_or("");

    const std::vector<std::string> read{"read", "--port", bus.link(), "--protocol", "1", "--baud", "1000000",
                                        "--id", "1", "--offset", kTestOffset, "--trace"};
    std::string traced;
    ProcessResult r = RunCli(read);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    traced += r.err;
    bus.fault("corrupt");
    r = RunCli(read);
    EXPECT_EQ(r.exitCode, 1);
    traced += r.err;
    bus.fault("drop");
    r = RunCli(read);
    EXPECT_EQ(r.exitCode, 1);
    traced += r.err;
    bus.fault("none");
    // One more transaction, so that the listener has seen the last failed one end.
    r = RunCli(read);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    traced += r.err;

    sniff.signal(SIGINT);
    std::string heard;
    while (auto line = sniff.readLine(20s)) heard += *line + "\n";
    const auto expected = Said(traced);
    ASSERT_GT(expected.size(), 8u);
    EXPECT_EQ(Said(heard), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "!! 1 checksum error"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "!! 1 time-out"), expected.end());
    // The summary after Ctrl-C counts the faults.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(heard, m, std::regex(R"(Faults: unanswered (\d+), bad checksum (\d+), reply from an ID not asked 0,)")))
        << heard;
    EXPECT_GE(std::stoi(m[1].str()), 1);
    EXPECT_GE(std::stoi(m[2].str()), 1);
    EXPECT_NE(heard.find("Per ID: 1: "), std::string::npos);
}

// A scan heard by a listener with the window the line allows: the pings to silent IDs are unanswered
// pings, not replies from IDs not asked or replies with error bits.
TEST(CliTrace, SniffOfAScanCountsSilentIdsAsUnansweredPings) {
    TappedBus bus;
    ASSERT_TRUE(bus.ready());
    BackgroundProcess sniff({std::string(KORVEN_BIN_DIR) + "/korven-cli", "sniff", "--port", bus.tapLink(), "--baud",
                             "1000000", "--protocol", "1"});
    const auto first = sniff.readLine(20s);
    ASSERT_TRUE(first && first->starts_with("Listening on ")) << first.value_or("");
    const ProcessResult scan = RunCli({"scan", "--port", bus.link(), "--protocol", "1", "--baud", "1000000", "--ids",
                                       "0-9", "--offset", kScanOffset});
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    const std::size_t found = Lines(scan.out).size();
    ASSERT_EQ(found, 2U) << scan.out;  // IDs 1 and 2
    // One more transaction, so that the listener has seen the scan's last ping end.
    ASSERT_EQ(RunCli({"read", "--port", bus.link(), "--protocol", "1", "--baud", "1000000", "--id", "1", "--offset",
                      kTestOffset}).exitCode, 0);
    sniff.signal(SIGINT);
    std::string heard;
    while (auto line = sniff.readLine(20s)) heard += *line + "\n";
    EXPECT_NE(heard.find("Faults: unanswered 8, bad checksum 0, reply from an ID not asked 0, extra replies 0, "
                         "replies nobody asked for 0, replies with error bits 0,"),
              std::string::npos)
        << heard;
}

// discover and assign talk to the line themselves, not through a bus library: their trace is the same.
TEST(CliTrace, DiscoverAndAssignTraceTheirExchanges) {
    auto args = VirtualBusProcess::deviceArgs({"AX-12:1:1:1"});
    args.insert(args.begin(), {"--latency", "1"});
    VirtualBusProcess bus(args);
    ASSERT_TRUE(bus.started());
    const ProcessResult found = RunCli({"discover", "--port", bus.linkPath(), "--protocols", "1", "--rates", "1000000",
                                        "--ids", "0-2", "--trace"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    auto said = Said(found.err);
    EXPECT_TRUE(Says(said, "-> 1 ping")) << found.err;
    EXPECT_TRUE(Says(said, "<- 1 ping")) << found.err;
    EXPECT_TRUE(Says(said, "!! 2 time-out")) << found.err;
    EXPECT_TRUE(Says(said, "<- 1 read 0 +2 -> 12 (Model Number)")) << found.err;

    const ProcessResult assigned = RunCli({"assign", "--port", bus.linkPath(), "--protocol", "1", "--baud", "1000000",
                                           "--ids", "10", "--timeout", "30", "--trace"});
    ASSERT_EQ(assigned.exitCode, 0) << assigned.err;
    said = Said(assigned.err);
    EXPECT_TRUE(SaysOneStartingWith(said, "-> 1 write 3 ")) << assigned.err;
    EXPECT_TRUE(SaysOneStartingWith(said, "<- 1 write 3 ")) << assigned.err;
    EXPECT_TRUE(Says(said, "<- 10 read 0 +2 -> 12 (Model Number)")) << assigned.err;
}

// A reply that is there as soon as the request is heard was sent for an earlier request. At 7843 bit/s the
// request and the reply of the first read take 24 ms to cross the line; the device's reply comes at once.
TEST(CliTrace, AReplySoonerThanTheLineCanCarryIsSaidSo) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"AX-12:1:254:1:fault=early"}));
    ASSERT_TRUE(bus.started());
    const ProcessResult r = RunCli({"read", "--port", bus.linkPath(), "--protocol", "1", "--baud", "7843", "--id", "1",
                                    "--offset", kTestOffset, "--trace"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("korven-cli: Cannot read the control table of device 1 at 7843 bit/s: a reply came sooner "
                         "than the line can carry it (status 2816)."),
              std::string::npos)
        << r.err;
    const auto said = Said(r.err);
    EXPECT_TRUE(Says(said, "<- 1 read 0 +5 -> 5 bytes")) << r.err;  // the reply set aside
    EXPECT_TRUE(Says(said, "!! 1 a reply came sooner than the line can carry it")) << r.err;
    EXPECT_FALSE(Says(said, "!! 1 time-out")) << r.err;
}

// sniff on the port a running watch holds is refused as any other command would be, and the watch goes
// on: the bus hears only at the rate the watch set, so a listener that moved the line would silence it.
TEST(CliTrace, SniffRefusesAPortInUseAndTheHolderGoesOn) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"AX-12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    const auto launched = std::chrono::steady_clock::now();
    ChildProcess watch("/bin/sh",
                       {"-c", "exec \"$0\" \"$@\" 2>&1", std::string(KORVEN_BIN_DIR) + "/korven-cli", "watch", "--port",
                        bus.ptyPath(), "--protocol", "1", "--baud", "1000000", "--offset", kTestOffset, "--id", "1",
                        "--item", "36", "--interval", "10"},
                       {});
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(watch.readUntil("0.", 20s));  // sampling

    const ProcessResult sniff = RunCli({"sniff", "--port", bus.ptyPath(), "--baud", "57600", "--duration", "1"});
    const double refusedAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    EXPECT_EQ(sniff.exitCode, 1);
    EXPECT_EQ(sniff.err, "korven-cli: Cannot open COM port. " + bus.ptyPath() +
                             " at 57600 bit/s: in use by korven-cli (process " + std::to_string(watch.pid()) + ").\n");
    EXPECT_EQ(sniff.out, "");

    // Samples the watch took after the refusal (its clock starts after the launch), every one a value.
    for (;;) {
        const auto line = watch.readLine(20s);
        ASSERT_TRUE(line) << "the watch stopped";
        const auto fields = Fields(*line);
        ASSERT_EQ(fields.size(), 2u) << *line;
        EXPECT_EQ(fields[1], "512 (150.15º)");
        if (std::stod(fields[0]) > refusedAt) break;
    }
    watch.signal(SIGINT);
    EXPECT_EQ(watch.waitExit(10s), 0);
}

}  // namespace
}  // namespace korven::cli::test
