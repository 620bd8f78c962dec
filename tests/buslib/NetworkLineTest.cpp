// Network lines against Debian's ser2net on the loopback, in front of a real pseudo-terminal: bytes pass
// exactly both ways (0xFF included), a rate change reaches the terminal before the call returns, a raw TCP
// line keeps the server's rate, and every fault (malformed name, closed port, a server that never answers
// or never confirms, a server that goes away) ends in bounded time with one sentence naming the port.

#include "buslib/serial/LineOpener.h"
#include "buslib/serial/NetworkAddress.h"
#include "tests/support/SerialServerProcess.h"

#include "tests/support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace korven::buslib::test {
namespace {

using testsupport::SerialServerProcess;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testsupport::PseudoTerminal;

std::vector<std::uint8_t> ReadFrom(Line& line, std::size_t count) {
    std::vector<std::uint8_t> got(count);
    std::size_t have = 0;
    const auto deadline = Clock::now() + 5s;
    while (have < count) {
        const auto r = line.readSome(std::span(got).subspan(have), deadline);
        if (r.status != Line::ReadStatus::Data) break;
        have += r.count;
    }
    got.resize(have);
    return got;
}

// A packet with the bytes a Telnet layer must escape or must not translate.
const std::vector<std::uint8_t> kPacket{0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x0D, 0x00, 0x0A, 0xFF, 0xFE, 0xF0};

TEST(NetworkAddress, NamesAndMalformedNames) {
    const struct {
        const char* address;
        const char* host;
        int port;
    } good[] = {{"127.0.0.1:2000", "127.0.0.1", 2000}, {"[::1]:4001", "::1", 4001},
                {"robot-7.local:65535", "robot-7.local", 65535}};
    for (const auto& c : good) {
        const auto a = ParseNetworkAddress(c.address);
        ASSERT_TRUE(a) << c.address;
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
    }
    for (const char* bad : {"", "127.0.0.1", "127.0.0.1:", ":2000", "host:0", "host:65536", "host:20x0", "::1:2000",
                            "[::1]2000", "[::1:2000", "[]:2000", "ho st:2000", "host/x:2000"}) {
        EXPECT_FALSE(ParseNetworkAddress(bad)) << bad;
        std::string error;
        const auto start = Clock::now();
        EXPECT_EQ(OpenLine(std::string("rfc2217://") + bad, 57600, &error), nullptr);
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_EQ(error, MalformedNetworkAddressText("rfc2217", bad));
    }
    EXPECT_EQ(MalformedNetworkAddressText("tcp", "robot"),
              "malformed network port tcp://robot: write tcp://HOST:PORT with a port number from 1 to 65535 (an IPv6 "
              "address in brackets: tcp://[::1]:2000)");
}

TEST(NetworkLine, ClosedPortAndSilentServerEndInBoundedTime) {
    const std::uint16_t closed = testsupport::FreeLoopbackPort();
    std::string error;
    for (const char* scheme : {"rfc2217", "tcp"}) {
        const std::string name = std::string(scheme) + "://127.0.0.1:" + std::to_string(closed);
        EXPECT_EQ(OpenLine(name, 57600, &error), nullptr);
        EXPECT_EQ(error, "connection refused (nothing serves that port)") << name;
    }
    // A listener that never accepts: its backlog full, the next connection's handshake is never answered;
    // the one that got in is never served.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    auto start = Clock::now();
    EXPECT_EQ(OpenLine("rfc2217://" + address, 57600, &error), nullptr);
    EXPECT_LT(Clock::now() - start, 6s);
    EXPECT_EQ(error, "the server did not confirm the rate within 2 s");
    auto held = OpenLine("tcp://" + address, 57600, &error);  // fills the backlog
    start = Clock::now();
    auto never = OpenLine("tcp://" + address, 57600, &error);
    if (!never) {
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_EQ(error, "no answer within 3 s");
    }
    ::close(listener);
}

class NetworkLineOverServer : public ::testing::TestWithParam<SerialServerProcess::Mode> {};

TEST_P(NetworkLineOverServer, CarriesBytesExactlyAndTellsItsRateAndRoundTrip) {
    if (!SerialServerProcess::available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh)";
    PseudoTerminal pty;
    SerialServerProcess server(pty.slave(), GetParam(), 1'000'000);
    ASSERT_TRUE(server.started());
    std::string error;
    auto line = OpenLine(server.url(), 1'000'000, &error);
    ASSERT_NE(line, nullptr) << error;
    EXPECT_EQ(line->Baudrate(), 1'000'000u);
    ASSERT_TRUE(line->latency());
    EXPECT_GT(line->latency()->count(), 0);

    ASSERT_TRUE(line->writeAll(kPacket, Clock::now() + 2s));
    EXPECT_EQ(pty.read(kPacket.size()), kPacket);
    ASSERT_TRUE(pty.write(kPacket));
    EXPECT_EQ(ReadFrom(*line, kPacket.size()), kPacket);

    if (GetParam() == SerialServerProcess::Mode::Rfc2217) {
        EXPECT_EQ(pty.rate(), 1'000'000u);  // confirmed, so in force
        EXPECT_TRUE(line->SetBaudrate(57600));
        EXPECT_EQ(pty.rate(), 57600u);  // in force when the call returns
        EXPECT_EQ(line->Baudrate(), 57600u);
        line->SetBaudrate(57143);  // as the server confirmed it
        EXPECT_EQ(line->Baudrate(), pty.rate());
        EXPECT_TRUE(line->healthy());
    } else {
        EXPECT_TRUE(line->SetBaudrate(1'000'000));
        EXPECT_FALSE(line->SetBaudrate(57600));  // fixed at the server
        EXPECT_EQ(line->Baudrate(), 1'000'000u);
    }
}

TEST_P(NetworkLineOverServer, AServerThatGoesAwayEndsTheLineWithItsReason) {
    if (!SerialServerProcess::available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh)";
    PseudoTerminal pty;
    SerialServerProcess server(pty.slave(), GetParam(), 57600);
    ASSERT_TRUE(server.started());
    auto line = OpenLine(server.url(), 57600);
    ASSERT_NE(line, nullptr);
    server.kill();
    std::uint8_t b[16];
    const auto start = Clock::now();
    EXPECT_EQ(line->readSome(b, Clock::now() + 3s).status, Line::ReadStatus::Error);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(line->healthy());
    EXPECT_FALSE(line->writeAll(kPacket, Clock::now() + 1s));
    EXPECT_EQ(LineOpenFailure(server.url()), "the server closed the connection");
    // Back at the same port: the next open works.
    ASSERT_TRUE(server.start());
    auto again = OpenLine(server.url(), 57600);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->writeAll(kPacket, Clock::now() + 2s));
    EXPECT_EQ(pty.read(kPacket.size()), kPacket);
}

TEST_P(NetworkLineOverServer, ASecondClientGetsTheServersAnswer) {
    if (!SerialServerProcess::available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh)";
    PseudoTerminal pty;
    SerialServerProcess server(pty.slave(), GetParam(), 57600);
    ASSERT_TRUE(server.started());
    auto first = OpenLine(server.url(), 57600);
    ASSERT_NE(first, nullptr);
    std::string error;
    auto second = OpenLine(server.url(), 57600, &error);
    if (second) {  // a raw server takes the connection, then says no and closes it
        std::uint8_t b[64];
        while (second->readSome(b, Clock::now() + 3s).status == Line::ReadStatus::Data) {
        }
        EXPECT_FALSE(second->healthy());
        error = LineOpenFailure(server.url());
    }
    EXPECT_EQ(error, GetParam() == SerialServerProcess::Mode::Rfc2217
                         ? "the server closed the connection before it confirmed the rate (another client may hold "
                           "its port)"
                         : "the server closed the connection");  // a raw server says no more
    // The first client is not disturbed.
    ASSERT_TRUE(first->writeAll(kPacket, Clock::now() + 2s));
    EXPECT_EQ(pty.read(kPacket.size()), kPacket);
}

INSTANTIATE_TEST_SUITE_P(Modes, NetworkLineOverServer,
                         ::testing::Values(SerialServerProcess::Mode::Rfc2217, SerialServerProcess::Mode::Raw),
                         [](const auto& p) { return std::string(SerialServerProcess::scheme(p.param)); });

}  // namespace
}  // namespace korven::buslib::test
