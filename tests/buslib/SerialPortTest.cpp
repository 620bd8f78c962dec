// A local port's read of expected bytes on a real pseudo-terminal: bytes the wire cannot have carried yet
// are left to gather and taken by one read once they can have, the deadline still ends the wait, and a
// reply too large for the terminal's input buffer is read as it comes.

#include "buslib/serial/LineOpener.h"

#include "tests/support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace korven::buslib::test {
namespace {

using testsupport::PseudoTerminal;
using Clock = Line::Clock;
using namespace std::chrono_literals;

TEST(SerialPortRead, ExpectedBytesGatherUntilTheyCanHaveCrossedButNotPastTheDeadline) {
    PseudoTerminal pty;
    auto line = OpenLine(pty.slave(), 1'000'000);
    ASSERT_NE(line, nullptr);
    std::array<std::uint8_t, 4096> buffer{};

    // Three pieces come in while the reader waits for 30 bytes that cannot be complete for 300 ms: one read
    // takes them all, no sooner than that.
    ASSERT_TRUE(pty.write(std::vector<std::uint8_t>(10, 0x11)));
    const auto complete = Clock::now() + 300ms;
    Clock::time_point written{};
    std::thread writer([&] {
        (void)pty.write(std::vector<std::uint8_t>(10, 0x22));
        (void)pty.write(std::vector<std::uint8_t>(10, 0x33));
        written = Clock::now();
    });
    const auto r = line->readExpected(buffer, 30, complete, complete + 5s);
    const auto returned = Clock::now();
    writer.join();
    ASSERT_EQ(r.status, Line::ReadStatus::Data);
    EXPECT_GE(returned, complete);
    if (written < complete) {  // a writer held up past the wait has its pieces read later
        EXPECT_EQ(r.count, 30u);
        EXPECT_EQ(buffer[29], 0x33);
    }

    // The deadline ends the wait even when the bytes could not be complete by then.
    const auto deadline = Clock::now() + 50ms;
    EXPECT_EQ(line->readExpected(buffer, 30, deadline + 60s, deadline).status, Line::ReadStatus::Timeout);
    EXPECT_LT(Clock::now(), deadline + 30s);

    // More than the terminal's input buffer should hold is read as it comes.
    ASSERT_TRUE(pty.write(std::vector<std::uint8_t>(10, 0x44)));
    const auto far = Clock::now() + 60s;
    const auto big = line->readExpected(buffer, 4000, far, far);
    ASSERT_EQ(big.status, Line::ReadStatus::Data);
    EXPECT_EQ(big.count, 10u);
    EXPECT_LT(Clock::now(), far - 30s);
}

}  // namespace
}  // namespace korven::buslib::test
