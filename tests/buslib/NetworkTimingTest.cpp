// The reply window on a network bus at Timeout Offset 0: the network's share of every reply must be in the
// window, also where the connection's handshake is quick and the server behind it is slow to pass bytes on
// (a relay that holds every piece 3 ms each way, in front of Debian's ser2net and a virtual bus).

#include "tests/buslib/VarnelBinding.h"
#include "tests/support/DelayingRelay.h"
#include "tests/support/SerialServerProcess.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

namespace korven::buslib::test {
namespace {

using testsupport::DelayingRelay;
using testsupport::SerialServerProcess;
using testsupport::VirtualBusProcess;
using namespace std::chrono_literals;

constexpr auto kRelayDelay = 3ms;

class NetworkTiming : public ::testing::TestWithParam<SerialServerProcess::Mode> {};

TEST_P(NetworkTiming, AtOffsetZeroTheWindowTakesInWhatTheNetworkAdds) {
    if (!SerialServerProcess::available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh)";
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"AX-12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    VarnelBinding lib(1);
    const auto lineInfo = lib.extra<VarnelLineInfoFn>("LineInfo");
    std::uint16_t status = 0;
    {
        // Return delay 0, so that the device's own time leaves no room for the network's.
        const VarnelHandle local = lib.OpenPort(bus.ptyPath().c_str(), 1'000'000);
        ASSERT_NE(local, 0u);
        ASSERT_NE(lib.WriteByteData(local, 1, 5, 0, &status), 0);
        VarnelLineInfo info{};
        ASSERT_NE(lineInfo(local, &info), 0);
        EXPECT_EQ(info.roundTripKnown, 0);  // a local port's adapter is the system's to tell
        lib.ClosePort(local);
    }
    SerialServerProcess server(bus.ptyPath(), GetParam(), 1'000'000);
    ASSERT_TRUE(server.started());
    DelayingRelay relay(server.port(), kRelayDelay);
    ASSERT_NE(relay.port(), 0);
    const std::string url = std::string(SerialServerProcess::scheme(GetParam())) + "://127.0.0.1:" +
                            std::to_string(relay.port());
    const VarnelHandle h = lib.OpenPort(url.c_str(), 1'000'000);
    ASSERT_NE(h, 0u);
    lib.SetTimeOutOffset(h, 0);

    std::array<std::uint8_t, 50> table{};
    std::array<bool, 12> answered{};
    for (bool& a : answered) {
        a = lib.ReadBlockData(h, 1, 0, table.data(), 50, &status) != 0;
        std::this_thread::sleep_for(10ms);  // one read each Auto Update interval, as the window reads
    }
    // rfc2217:// measured the server's round trip when it confirmed the rate; tcp:// learns it from the
    // first reply, which comes too late for its own window but before the next request.
    for (std::size_t i = 2; i < answered.size(); ++i) EXPECT_TRUE(answered[i]) << "read " << i;
    if (GetParam() == SerialServerProcess::Mode::Rfc2217) {
        EXPECT_TRUE(answered[0] && answered[1]);
    }

    // What the relay adds (both ways) beyond the reply's own share (its wire time and the longest return
    // delay) is in the round trip the line states.
    VarnelLineInfo info{};
    ASSERT_NE(lineInfo(h, &info), 0);
    EXPECT_EQ(info.roundTripKnown, 1);
    const auto ownShare = 640us + std::chrono::microseconds(VARNEL_MAX_RETURN_DELAY_US);
    EXPECT_GE(std::chrono::microseconds(info.roundTripUs), 2 * kRelayDelay - ownShare);
    EXPECT_STREQ(info.fault, "");
    lib.ClosePort(h);
}

INSTANTIATE_TEST_SUITE_P(Modes, NetworkTiming,
                         ::testing::Values(SerialServerProcess::Mode::Rfc2217, SerialServerProcess::Mode::Raw),
                         [](const auto& p) { return std::string(SerialServerProcess::scheme(p.param)); });

}  // namespace
}  // namespace korven::buslib::test
