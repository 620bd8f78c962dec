// The line opener on real pseudo-terminals: a port name's scheme picks the transport, an unknown scheme is
// refused with one sentence, and a line in use is refused to a second opener, who is told the holder and
// finds the holder's rate untouched.

#include "buslib/serial/LineOpener.h"

#include "tests/support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace korven::buslib::test {
namespace {

using testsupport::PseudoTerminal;

TEST(LineOpener, TheSchemePicksTheTransport) {
    struct Case {
        const char* name;
        const char* scheme;
        bool served;
    } const cases[] = {
        {"/dev/ttyUSB0", "", true},          {"/tmp/korven-0/vbus/vbus0", "", true},
        {"/tmp/a://b", "", true},            // a path that holds "://"
        {"COM3", "", true},                  {"xyz://host:4000", "xyz", false},
        {"rfc2217://bridge:2217", "rfc2217", true}, {"tcp://[::1]:4000", "tcp", true},
        {"1x://a", "", true},  // a scheme starts with a letter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SchemeOf(c.name), c.scheme) << c.name;
        EXPECT_EQ(TransportFor(c.name) != nullptr, c.served) << c.name;
    }
    std::string error;
    EXPECT_EQ(OpenLine("xyz://host:4000", 57600, &error), nullptr);
    EXPECT_EQ(error, "unknown scheme xyz:// (known: a device path such as /dev/ttyUSB0, rfc2217://, tcp://)");
    EXPECT_EQ(OpenLine("/dev/ttyKORVEN-NONE", 57600, &error), nullptr);
    EXPECT_EQ(error, "");  // a local port's refusal is for the caller to explain
}

TEST(LineOpener, ALineInUseIsRefusedAndKeepsItsHoldersRate) {
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slave().empty());
    EXPECT_TRUE(LineHolders(pty.slave()).empty());
    auto line = OpenLine(pty.slave(), 1'000'000);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Baudrate(), 1'000'000u);
    EXPECT_EQ(pty.rate(), 1'000'000u);
    EXPECT_TRUE(line->healthy());

    EXPECT_EQ(OpenLine(pty.slave(), 57600), nullptr);
    EXPECT_EQ(pty.rate(), 1'000'000u);
    const auto holders = LineHolders(pty.slave());
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_NE(holders.front().find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << holders.front();

    line.reset();
    EXPECT_TRUE(LineHolders(pty.slave()).empty());
    EXPECT_NE(OpenLine(pty.slave(), 57600), nullptr);
}

}  // namespace
}  // namespace korven::buslib::test
