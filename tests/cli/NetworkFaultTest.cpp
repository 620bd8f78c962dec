// korven-cli on a network bus whose server is killed in the middle of an operation (a watch, a scan, a
// restore) and started again: the operation ends or waits in bounded time with one sentence naming the port,
// and once the server is back the same command reaches the bus and a restore leaves the device as saved.

#include "tests/cli/CliTestSupport.h"
#include "tests/support/SerialServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace korven::cli::test {
namespace {

using testsupport::SerialServerProcess;
using testsupport::TempDir;
using testsupport::VirtualBusProcess;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kCli = std::string(KORVEN_BIN_DIR) + "/korven-cli";

// The command in the background with its standard error joined to its output.
BackgroundProcess Joined(const std::vector<std::string>& args) {
    std::string command = "exec '" + kCli + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return BackgroundProcess({"/bin/sh", "-c", command + " 2>&1"});
}

// Lines until one contains `text`; false when the output ends or 20 s pass first.
bool ReadUntil(BackgroundProcess& p, const std::string& text, std::string* all = nullptr) {
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        const auto line = p.readLine(20s);
        if (!line) return false;
        if (all != nullptr) *all += *line + "\n";
        if (line->find(text) != std::string::npos) return true;
    }
    return false;
}

// Everything the command says until it ends; its end must come within `bound`.
std::string RestUntilEnd(BackgroundProcess& p, std::chrono::seconds bound) {
    std::string rest;
    const auto deadline = Clock::now() + bound;
    while (const auto line = p.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())))
        rest += *line + "\n";
    EXPECT_LT(Clock::now(), deadline) << "still running: " << rest;
    return rest;
}

struct NetworkBus {
    NetworkBus()
        : bus(VirtualBusProcess::deviceArgs({"AX-12:1:1:1", "AX-12:20:1:1"})),
          server(bus.ptyPath(), SerialServerProcess::Mode::Rfc2217, 1'000'000) {}
    VirtualBusProcess bus;
    SerialServerProcess server;
};

class NetworkFault : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SerialServerProcess::available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(net.bus.started());
        ASSERT_TRUE(net.server.started());
    }
    std::vector<std::string> on(std::vector<std::string> args) const {
        args.insert(args.begin() + 1, {"--port", net.server.url(), "--protocol", "1", "--offset", kTestOffset});
        return args;
    }
    NetworkBus net;
};

TEST_F(NetworkFault, MidScanTheScanEndsNamingThePortAndTheNextScanFindsTheBus) {
    auto scan = Joined(on({"scan", "--baud", "1000000", "--ids", "0-30", "--trace"}));
    ASSERT_TRUE(ReadUntil(scan, "-> 5 "));
    net.server.kill();
    const std::string rest = RestUntilEnd(scan, 15s);
    EXPECT_NE(rest.find("korven-cli: The port " + net.server.url() + " closed during the scan."), std::string::npos)
        << rest;
    ASSERT_TRUE(net.server.start());
    const ProcessResult again = RunCli(on({"scan", "--baud", "1000000", "--ids", "0-30"}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Lines(again.out), (std::vector<std::string>{"1\tAX-12\t1000000", "20\tAX-12\t1000000"}));
}

TEST_F(NetworkFault, MidWatchTheWatchWaitsBoundedAndGoesOnOnceTheServerIsBack) {
    auto watch = Joined(on({"watch", "--baud", "1000000", "--id", "1", "--item", "36", "--count", "1000000"}));
    ASSERT_TRUE(ReadUntil(watch, "512"));
    net.server.kill();
    ASSERT_TRUE(ReadUntil(watch, "the port " + net.server.url() + " failed at "));
    ASSERT_TRUE(net.server.start());
    EXPECT_TRUE(ReadUntil(watch, "the port " + net.server.url() + " is back at "));
    EXPECT_TRUE(ReadUntil(watch, "512"));
}

TEST_F(NetworkFault, MidRestoreTheRestoreStopsAndARestoreOnceTheServerIsBackPutsEverythingBack) {
    TempDir dir;
    const std::string file = (dir / "settings.json").string();
    ASSERT_EQ(RunCli(on({"backup", "--baud", "1000000", "--id", "1", "--out", file})).exitCode, 0);
    // Several settings changed, so that the restore has several writes to make.
    for (const auto& [address, value] : {std::pair{"5", "50"}, {"6", "10"}, {"8", "1000"}, {"11", "70"}})
        ASSERT_EQ(RunCli(on({"write", "--baud", "1000000", "--id", "1", "--address", address, value})).exitCode, 0);
    auto restore = Joined({"restore", "--port", net.server.url(), "--offset", kTestOffset, file, "--trace"});
    ASSERT_TRUE(ReadUntil(restore, "write"));
    net.server.kill();
    const std::string rest = RestUntilEnd(restore, 15s);
    // Said as for a local port that vanishes: where the restore ended and which items it wrote.
    EXPECT_NE(rest.find("korven-cli: The restore of device 1 (AX-12 at 1000000 bit/s) ended at "), std::string::npos)
        << rest;
    // The port by its host and port, and what became of its connection.
    EXPECT_NE(rest.find("the port " + net.server.url() + " failed: the server closed the connection"), std::string::npos)
        << rest;
    ASSERT_TRUE(net.server.start());
    const ProcessResult again = RunCli({"restore", "--port", net.server.url(), "--offset", kTestOffset, file});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    const ProcessResult diff = RunCli({"diff", "--port", net.server.url(), "--offset", kTestOffset, file});
    EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
}

// A port name that cannot name a port is a usage error (exit 2) of one sentence, before anything opens.
TEST(NetworkPortNames, MalformedNamesAreOneUsageSentence) {
    const struct {
        const char* port;
        const char* said;
    } cases[] = {
        {"rfc2217://", "Malformed network port rfc2217://: write rfc2217://HOST:PORT"},
        {"rfc2217://127.0.0.1", "Malformed network port rfc2217://127.0.0.1: write rfc2217://HOST:PORT"},
        {"tcp://host", "Malformed network port tcp://host: write tcp://HOST:PORT"},
        {"tcp://host:", "Malformed network port tcp://host:: write"},
        {"tcp://host:99999", "Malformed network port tcp://host:99999: write tcp://HOST:PORT with a port number"},
        {"tcp://host:0", "Malformed network port tcp://host:0: write"},
        {"tcp://host:20a0", "Malformed network port tcp://host:20a0: write"},
        {"rfc2217://[::1", "Malformed network port rfc2217://[::1: write"},
        {"rfc2217://[::1]", "Malformed network port rfc2217://[::1]: write"},
        {"rfc2217://::1:2000", "Malformed network port rfc2217://::1:2000: write"},
        {"tcp://ro bot:2000", "Malformed network port tcp://ro bot:2000: write"},
        {"telnet://127.0.0.1:4000", "Unknown scheme telnet:// (known: a device path"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunCli({"read", "--port", c.port, "--protocol", "1", "--baud", "1000000", "--id", "1"});
        EXPECT_EQ(r.exitCode, 2) << c.port;
        EXPECT_EQ(Lines(r.err).size(), 1U) << r.err;
        EXPECT_EQ(r.err.rfind("korven-cli: " + std::string(c.said), 0), 0U) << r.err;
    }
    // Every command that takes a port says it the same way, whatever else its command line lacks.
    for (const char* command : {"scan", "read", "write", "backup", "diff", "restore", "reboot", "thermal", "discover",
                                "assign", "sniff", "watch", "robot", "top"}) {
        const ProcessResult r = RunCli({command, "--port", "tcp://host"});
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_EQ(r.err, "korven-cli: Malformed network port tcp://host: write tcp://HOST:PORT with a port number "
                         "from 1 to 65535 (an IPv6 address in brackets: tcp://[::1]:2000).\n")
            << command;
    }
}

TEST(NetworkPortNames, AClosedPortIsOneSentenceNamingIt) {
    const std::string closed = "tcp://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
    const ProcessResult r = RunCli({"scan", "--port", closed, "--protocol", "1", "--baud", "1000000"});
    EXPECT_EQ(r.err, "korven-cli: Cannot open COM port. " + closed +
                         " at 1000000 bit/s: connection refused (nothing serves that port).\n");
}

}  // namespace
}  // namespace korven::cli::test
