/*
 * Checks how the application's settings and window geometry travel between an INI file and their
 * structs, and where that file is placed. ReadKorvenSettings fills a TKorvenSettings, replacing
 * bad values by defaults, limits or no selection, and WriteKorvenSettings stores it key by key and
 * returns the names of the keys that failed. The location tests follow the choice of folder from
 * the environment values down to the folder of the executable.
 */
#include "tests/support/TempDir.h"

#include "app/settings/ExecutablePath.h"
#include "app/settings/KorvenSettings.h"
#include "app/settings/SettingsLocation.h"

#include <gtest/gtest.h>

using namespace korven;
using korven::testsupport::ReadText;
using korven::testsupport::TempDir;
using korven::testsupport::WriteText;

namespace {

class KorvenSettingsFile : public ::testing::Test {
protected:
    KorvenSettingsFile() {
        ini.setFileName(file().string());
        ini.setFence(fnNone);
    }
    std::filesystem::path file() const { return dir / "KORVEN.INI"; }
    // Replaces the whole file on each call, so no key from an earlier case is left over. Loops
    // rely on ini picking up the new content.
    TKorvenSettings ReadWith(std::string_view sysLines) const {
        WriteText(file(), "[SYS]\n" + std::string(sysLines));
        return ReadKorvenSettings(ini);
    }

    TempDir dir;
    TIniGT ini;
};

}  // namespace

TEST_F(KorvenSettingsFile, NoFileGivesTheDefaults) {
    const TKorvenSettings s = ReadKorvenSettings(ini);
    EXPECT_EQ(s.ProtocolVersion, 1);
    EXPECT_EQ(s.ComPort, "COM1");
    EXPECT_EQ(s.BaudText, "57143");
    EXPECT_EQ(s.Id, 1);
    EXPECT_FALSE(s.AdvPing);
    EXPECT_EQ(s.TimeoutOffset.value(), 20);
    // The default 50 differs from the item's designed 10, so it passes through the change handler
    // like a stored value and also reaches AutoUpdateInterval.
    EXPECT_EQ(s.AutoUpdateIntervalItem.value(), 50);
    EXPECT_EQ(s.AutoUpdateInterval, 50);
    EXPECT_FALSE(s.Over3M);
    EXPECT_FALSE(s.SysWrite);
    EXPECT_EQ(s.SysMaxBaudrate(), 3000000U);
    EXPECT_FALSE(std::filesystem::exists(file()));  // reading creates nothing
}

TEST_F(KorvenSettingsFile, StoredValuesAreRead) {
    const TKorvenSettings s = ReadWith(
        "PROTOCOL VERSION=2\nCOM=ttyUSB0\nBAUD=1000000\nID=17\nADVPING=1\nTIMEOUTOFFSET=0\n"
        "INTERVALTIME=2\nOVER3M=1\nSysWrite=1\n");
    EXPECT_EQ(s.ProtocolVersion, 2);
    EXPECT_EQ(s.ComPort, "ttyUSB0");
    EXPECT_EQ(s.BaudText, "1000000");
    EXPECT_EQ(s.Id, 17);
    EXPECT_TRUE(s.AdvPing);
    EXPECT_EQ(s.TimeoutOffset.value(), 0);
    EXPECT_EQ(s.AutoUpdateIntervalItem.value(), 2);
    EXPECT_EQ(s.AutoUpdateInterval, 2);
    EXPECT_TRUE(s.Over3M);
    EXPECT_TRUE(s.SysWrite);
    // The limit is worked out from the settings: 3000000 with the defaults, 4000000 with the
    // values read here.
    EXPECT_EQ(s.SysMaxBaudrate(), 4000000U);
}

// The spin items take a stored value only when it differs from the designed one and lies in
// range; only then does the interval's change handler set AutoUpdateInterval.
TEST_F(KorvenSettingsFile, SpinItemsAcceptOnlyNewValuesInRange) {
    struct Case {
        const char* stored;
        double item;
        std::int32_t interval;
    };
    // The accepted range is 2 to 1000 and the designed value is 10. A refused value leaves the
    // item at 10 and AutoUpdateInterval at its initial 0. A stored 10 does the same, as it changes
    // nothing and the handler does not run.
    const Case intervals[] = {
        {"5000", 10, 0}, {"10", 10, 0}, {"1", 10, 0}, {"1001", 10, 0}, {"-3", 10, 0},
        {"2", 2, 2},     {"1000", 1000, 1000},        {"11", 11, 11},  {"abc", 50, 50},  // unparsable: default 50
    };
    for (const Case& c : intervals) {
        const TKorvenSettings s = ReadWith(std::string("INTERVALTIME=") + c.stored + "\nID=9\n");
        EXPECT_EQ(s.AutoUpdateIntervalItem.value(), c.item) << c.stored;
        EXPECT_EQ(s.AutoUpdateInterval, c.interval) << c.stored;
        EXPECT_EQ(s.Id, 9) << c.stored;
    }
    // Here the range is 0 to 5000 and the designed value is 1, so 5001 and -1 both leave 1.
    const std::pair<const char*, double> offsets[] = {{"5001", 1}, {"-1", 1}, {"1", 1}, {"0", 0}, {"5000", 5000}};
    for (const auto& [stored, value] : offsets) {
        EXPECT_EQ(ReadWith(std::string("TIMEOUTOFFSET=") + stored + "\n").TimeoutOffset.value(), value) << stored;
    }

    TKorvenSettings s;
    // A new object already shows 10, so setting 10 is no change and returns false.
    EXPECT_FALSE(s.changeAutoUpdateInterval(10));
    EXPECT_TRUE(s.changeAutoUpdateInterval(2.5));
    EXPECT_EQ(s.AutoUpdateInterval, 3);  // rounded half away from zero
}

TEST_F(KorvenSettingsFile, PortAndIdRules) {
    const std::pair<const char*, std::optional<std::string>> ports[] = {
        {"7", "COM7"},          // a bare number is a legacy COM number
        {"$A", "COM10"},
        {"ttyACM1", "ttyACM1"},
        {"COM3", "COM3"},
        {"pts/4", "pts/4"},
        {"", std::nullopt},     // cannot be a port: no preselection
        {"two words", std::nullopt},
    };
    // ComPort is set for a usable name and empty otherwise. A number in hex form counts as a COM
    // number too: "$A" is 10 and gives COM10.
    for (const auto& [stored, expected] : ports) {
        const TKorvenSettings s = ReadWith(std::string("COM=") + stored + "\nBAUD=9600\n");
        EXPECT_EQ(s.ComPort, expected) << "'" << stored << "'";
        EXPECT_EQ(s.BaudText, "9600") << "'" << stored << "'";  // the other keys are still read
    }
    // Numbers are clamped to 0 to 255, so 300 gives 255 and -4 gives 0. Text that is no number
    // gives the default 1 instead.
    const std::pair<const char*, std::int32_t> ids[] = {{"300", 255}, {"-4", 0}, {"0", 0}, {"x", 1}};
    for (const auto& [stored, expected] : ids) {
        EXPECT_EQ(ReadWith(std::string("ID=") + stored + "\n").Id, expected) << stored;
    }
}

TEST_F(KorvenSettingsFile, WritesEveryKeyButSysWrite) {
    TKorvenSettings s;
    s.ProtocolVersion = 3;
    s.ComPort.emplace("ttyUSB0");
    s.BaudText = "1000000";
    s.Id = 200;
    s.AdvPing = true;
    // The file holds whole numbers: 20.5 is rounded half away from zero to 21, which is also what
    // comes back on reading.
    s.TimeoutOffset.SetValue(20.5);
    s.changeAutoUpdateInterval(100);
    s.Over3M = true;
    s.SysWrite = true;
    EXPECT_TRUE(WriteKorvenSettings(ini, s).empty());
    EXPECT_EQ(ReadText(file()),
              "[SYS]\nPROTOCOL VERSION=3\nCOM=ttyUSB0\nBAUD=1000000\nID=200\nADVPING=1\nTIMEOUTOFFSET=21\n"
              "INTERVALTIME=100\nOVER3M=1\n");
    const TKorvenSettings back = ReadKorvenSettings(ini);
    EXPECT_EQ(back.ComPort, "ttyUSB0");
    EXPECT_EQ(back.TimeoutOffset.value(), 21);
    // SysWrite was true in s but has no line in the file, so reading gives its default.
    EXPECT_FALSE(back.SysWrite);
}

TEST_F(KorvenSettingsFile, IgnoredIntervalIsWrittenAsTheItemShowsIt) {
    TKorvenSettings s = ReadWith("INTERVALTIME=5000\nCOM=7\n");
    s.ComPort.reset();  // COM7 is not listed: nothing selected
    EXPECT_TRUE(WriteKorvenSettings(ini, s).empty());
    // 5000 was refused, so the item shows 10 while AutoUpdateInterval is 0. The item's value is
    // the one stored, so the file gets neither 0 nor 5000.
    EXPECT_EQ(ini.ReadInt("SYS", "INTERVALTIME", 0), 10);
    EXPECT_EQ(ini.ReadStr("SYS", "COM", ""), "7");  // no "COM" written: the old key stays
}

TEST_F(KorvenSettingsFile, EachWriteFailsOnItsOwn) {
    TKorvenSettings s;
    s.ComPort.emplace("bad name");
    s.BaudText = "fast";
    s.Id = 42;
    // The result lists the failed keys in writing order. A failure does not stop the keys after
    // it, so ID and INTERVALTIME are still stored.
    EXPECT_EQ(WriteKorvenSettings(ini, s), (std::vector<std::string>{"COM", "BAUD"}));
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 0), 42);
    EXPECT_EQ(ini.ReadInt("SYS", "INTERVALTIME", 0), 10);
    EXPECT_FALSE(ini.Check("SYS", "COM"));
    EXPECT_FALSE(ini.Check("SYS", "BAUD"));

    s.BaudText.clear();  // an empty box writes nothing and is no failure
    EXPECT_TRUE(WriteKorvenSettings(ini, TKorvenSettings{}).empty());

    TIniGT unwritable;
    // KORVEN.INI exists as a plain file by now, so nothing can be created beneath it.
    unwritable.setFileName((dir / "KORVEN.INI/inside.ini").string());
    // Eight keys are written in total. BAUD is skipped because its text was cleared, and the other
    // seven fail, COM among them.
    EXPECT_EQ(WriteKorvenSettings(unwritable, s).size(), 7U);
}

TEST_F(KorvenSettingsFile, MainWindowGeometry) {
    TWindowGeometry w{100, 80, 560, 720};
    ReadMainWindowGeometry(ini, w);
    // Without stored values the geometry passed in is kept, so the caller supplies the defaults.
    EXPECT_EQ(w, (TWindowGeometry{100, 80, 560, 720}));

    WriteText(file(), "[FORM]\nPOS.X=-30\nPOS.Y=12\nPOS.XSize=900\nPOS.YSize=300\n");
    ReadMainWindowGeometry(ini, w);
    // The stored width 900 is ignored in favour of 560 and the height 300 is raised to 500. A
    // negative position is accepted as it is.
    EXPECT_EQ(w, (TWindowGeometry{-30, 12, 560, 500}));  // fixed width, minimum height

    EXPECT_TRUE(WriteMainWindowGeometry(ini, TWindowGeometry{5, 6, 560, 640}));
    EXPECT_EQ(ReadText(file()), "[FORM]\nPOS.X=5\nPOS.Y=6\nPOS.XSize=560\nPOS.YSize=640\n");
}

TEST(SettingsLocation, PerUserFolder) {
    TempDir dir;
    // The two environment values are the XDG_CONFIG_HOME folder and the home folder, in that
    // order. An absolute first one wins, and the call creates the missing folders below it.
    const auto xdg = UserSettingsFile({(dir / "xdg").string(), (dir / "home").string()});
    EXPECT_EQ(xdg, dir / "xdg/Tarvix/KORVEN/KORVEN.INI");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg/Tarvix/KORVEN"));

    // A relative or empty XDG_CONFIG_HOME is ignored: ~/.config.
    for (const char* ignored : {"relative/cfg", ""}) {
        EXPECT_EQ(UserSettingsFile({ignored, (dir / "home").string()}), dir / "home/.config/Tarvix/KORVEN/KORVEN.INI");
    }
    // With neither folder known there is no per-user file, and the caller must choose another
    // place.
    EXPECT_EQ(UserSettingsFile({"", ""}), std::nullopt);

    const TIniGT ini = MakeSettingsComponent({(dir / "xdg").string(), ""});
    EXPECT_EQ(ini.path(), dir / "xdg/Tarvix/KORVEN/KORVEN.INI");
    EXPECT_EQ(ini.Fence(), fnNone);
}

TEST(SettingsLocation, FallsBackBesideTheExecutable) {
    TempDir dir;
    WriteText(dir / "file", "x");  // a file where a folder should be made
    const TSettingsEnvironment env{(dir / "file/cfg").string(), ""};
    // Creating "file/cfg" fails because "file" is no folder, and the empty home leaves no other
    // candidate.
    EXPECT_EQ(UserSettingsFile(env), std::nullopt);
    const TIniGT ini = MakeSettingsComponent(env);
    // The component gets a bare file name, and ddApplication makes path() resolve it against the
    // folder of the executable.
    EXPECT_EQ(ini.FileName(), "KORVEN.INI");
    EXPECT_EQ(ini.DefaultDir(), ddApplication);
    EXPECT_EQ(ini.path(), ExecutableDirectory() / "KORVEN.INI");
}
