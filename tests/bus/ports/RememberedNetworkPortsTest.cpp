// The network ports the window remembers, in a real settings file: what is kept, what is left out, and the
// command-line tool's reading of the user's file, which makes nothing where there is none.

#include "bus/ports/RememberedNetworkPorts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korven::ports::test {
namespace {

TIniGT FileAt(const std::filesystem::path& file) {
    TIniGT ini;
    ini.setFileName(file.string());
    ini.setFence(fnNone);
    ini.loaded();
    return ini;
}

TEST(RememberedNetworkPorts, OnlyWellFormedNetworkNamesEachOnce) {
    testsupport::TempDir dir;
    const auto file = dir / "KORVEN.INI";
    testsupport::WriteText(file, "[SYS]\nCOM=ttyUSB0\n[NETWORK]\nPORTS.Count=7\n"
                                 "PORTS.0=rfc2217://robot.local:2217\nPORTS.1=tcp://[::1]:4000\n"
                                 "PORTS.2=rfc2217://robot.local:2217\nPORTS.3=/dev/ttyUSB0\nPORTS.4=tcp://robot\n"
                                 "PORTS.5=telnet://robot:23\nPORTS.6=tcp://10.0.0.2:99999\n");
    TIniGT ini = FileAt(file);
    const std::vector<std::string> kept{"rfc2217://robot.local:2217", "tcp://[::1]:4000"};
    EXPECT_EQ(ReadNetworkPorts(ini), kept);

    // Written back as a list beside the other keys, which stay as they were.
    ASSERT_TRUE(WriteNetworkPorts(ini, WithNetworkPort(kept, "tcp://10.0.0.2:4001")));
    TIniGT again = FileAt(file);
    EXPECT_EQ(ReadNetworkPorts(again), (std::vector<std::string>{"rfc2217://robot.local:2217", "tcp://[::1]:4000",
                                                                  "tcp://10.0.0.2:4001"}));
    EXPECT_EQ(again.ReadStr("SYS", "COM", ""), "ttyUSB0");

    // Adding moves a name to the end; the oldest go beyond the limit; a name that is no port is not taken.
    EXPECT_EQ(WithNetworkPort(kept, "rfc2217://robot.local:2217"),
              (std::vector<std::string>{"tcp://[::1]:4000", "rfc2217://robot.local:2217"}));
    EXPECT_EQ(WithNetworkPort(kept, "tcp://robot"), kept);
    std::vector<std::string> many;
    for (int i = 1; i <= static_cast<int>(kMaxNetworkPorts) + 2; ++i)
        many = WithNetworkPort(many, "tcp://10.0.0.1:" + std::to_string(i));
    ASSERT_EQ(many.size(), kMaxNetworkPorts);
    EXPECT_EQ(many.front(), "tcp://10.0.0.1:3");
    EXPECT_EQ(WithoutNetworkPort(kept, "tcp://[::1]:4000"), std::vector<std::string>{"rfc2217://robot.local:2217"});
}

TEST(RememberedNetworkPorts, TheToolReadsTheUsersFileAndMakesNothing) {
    testsupport::TempDir dir;
    const TSettingsEnvironment env{dir.path().string(), ""};
    EXPECT_TRUE(RememberedNetworkPorts(env).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Tarvix"));
    std::filesystem::create_directories(dir / "Tarvix/KORVEN");
    testsupport::WriteText(dir / "Tarvix/KORVEN/KORVEN.INI", "[NETWORK]\nPORTS.Count=1\nPORTS.0=tcp://127.0.0.1:4000\n");
    EXPECT_EQ(RememberedNetworkPorts(env), std::vector<std::string>{"tcp://127.0.0.1:4000"});
}

}  // namespace
}  // namespace korven::ports::test
