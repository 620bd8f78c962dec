#include "tests/support/TempDir.h"

#include "app/settings/ExecutablePath.h"
#include "app/settings/IniErrors.h"
#include "app/settings/IniGT.h"

#include <gtest/gtest.h>

using namespace korven;

TEST(IniGTFileName, BareNamesGoWhereDefaultDirSays) {
    const std::filesystem::path exeDir = ExecutableDirectory();
    ASSERT_FALSE(exeDir.empty());
    const std::pair<TIniGTDefaultDir, std::filesystem::path> cases[] = {
        {ddApplication, exeDir / "KORVEN.INI"},
        {ddWindows, "/etc/KORVEN.INI"},
        {ddNone, "KORVEN.INI"},
    };
    for (const auto& [dir, expected] : cases) {
        TIniGT ini;
        ini.setDefaultDir(dir);
        ini.setFileName("KORVEN.INI");
        EXPECT_EQ(ini.path(), expected) << dir;
        EXPECT_EQ(ini.FileName(), "KORVEN.INI");
        // A name with a directory part ignores DefaultDir.
        ini.setFileName("/var/tmp/x/KORVEN.INI");
        EXPECT_EQ(ini.path(), "/var/tmp/x/KORVEN.INI") << dir;
        ini.setFileName("sub/KORVEN.INI");
        EXPECT_EQ(ini.path(), "sub/KORVEN.INI") << dir;
    }
    // Assigning DefaultDir applies the name again.
    TIniGT ini;
    ini.setFileName("a.ini");
    EXPECT_EQ(ini.path(), exeDir / "a.ini");
    ini.setDefaultDir(ddWindows);
    EXPECT_EQ(ini.path(), "/etc/a.ini");
}

TEST(IniGTFileName, InitialStateAndFenceFlag) {
    TIniGT ini;
    EXPECT_EQ(ini.DefaultDir(), ddApplication);
    EXPECT_EQ(ini.FileName(), "");
    EXPECT_EQ(ini.Fence(), fnNone);
    EXPECT_TRUE(ini.Ver11Flg());

    // Design mode: a component whose fence was never assigned moves to the Ver11 fence.
    TIniGT designed;
    designed.loaded(true);
    EXPECT_EQ(designed.Fence(), fnVer11Mode);
    EXPECT_EQ(designed.FileName(), "");

    TIniGT assigned;
    assigned.setFence(fnDoubleQuote);
    EXPECT_FALSE(assigned.Ver11Flg());
    assigned.loaded(true);
    EXPECT_EQ(assigned.Fence(), fnDoubleQuote);

    // At run time the fence stays as it is.
    TIniGT running;
    running.loaded();
    EXPECT_EQ(running.Fence(), fnNone);
}

TEST(IniGTFileName, LoadedNamesTheFileAfterTheExecutable) {
    TIniGT ini;
    ini.loaded();
    // The test executable is "settings_tests": extension ".INI" added, lower-cased, first
    // letter upper-cased.
    EXPECT_EQ(ini.FileName(), "Settings_tests.ini");
    EXPECT_EQ(ini.path(), ExecutableDirectory() / "Settings_tests.ini");

    TIniGT named;
    named.setFileName("Keep.INI");
    named.loaded();
    EXPECT_EQ(named.FileName(), "Keep.INI");
}

TEST(IniGTFileName, NoNameReadsDefaultsAndRefusesWrites) {
    TIniGT ini;
    EXPECT_EQ(ini.ReadInt("S", "K", 4), 4);
    EXPECT_EQ(ini.ReadStr("S", "K", "d"), "d");
    EXPECT_THROW(ini.WriteInt("S", "K", 1), TIniWriteError);
}

TEST(IniGTFileName, TheFirstWriteCreatesFileAndFolders) {
    korven::testsupport::TempDir dir;
    TIniGT ini;
    ini.setFileName((dir / "a/b/c/KORVEN.INI").string());
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 3), 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));  // nothing is created by naming or reading
    ini.EraseSection("SYS");
    EXPECT_FALSE(std::filesystem::exists(dir / "a/b/c/KORVEN.INI"));  // nothing to write
    ini.WriteInt("SYS", "ID", 9);
    EXPECT_EQ(korven::testsupport::ReadText(dir / "a/b/c/KORVEN.INI"), "[SYS]\nID=9\n");
}
