/*
 * Feeds a TIniGT damaged, huge or unreadable input and checks how reads fall back to the caller's
 * default and how writes either keep the rest of the file or throw. The fixture points one TIniGT
 * at robust.ini in a temporary folder without creating it, so each test decides what stands at
 * that path. Files are written after the component has its name, and reads must see the current
 * content.
 */
#include "tests/support/TempDir.h"

#include "app/settings/BoundedRead.h"
#include "app/settings/IniErrors.h"
#include "app/settings/IniGT.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

using namespace korven;
using korven::testsupport::ReadText;
using korven::testsupport::TempDir;
using korven::testsupport::WriteText;

namespace {

class IniRobustness : public ::testing::Test {
protected:
    // The body runs after dir and ini are built, so file() can already use dir. Keep dir declared
    // first, so that the folder outlives the component.
    IniRobustness() { ini.setFileName(file().string()); }
    std::filesystem::path file() const { return dir / "robust.ini"; }

    TempDir dir;
    TIniGT ini;
};

}  // namespace

TEST_F(IniRobustness, MissingFileGivesDefaults) {
    ini.setFence(fnParenthesis);
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 1), 1);
    EXPECT_TRUE(ini.ReadBool("SYS", "B", true));
    EXPECT_EQ(ini.ReadStr("SYS", "S", "def"), "def");
    EXPECT_EQ(ini.ReadHex("SYS", "H", 5), 5);
    EXPECT_EQ(ini.ReadFloat("SYS", "F", 2.5), 2.5);
    EXPECT_FALSE(ini.Check("SYS", "ID"));
    EXPECT_TRUE(ini.ReadSection("SYS").empty());
    std::vector<std::string> list{"keep"};
    // With nothing to read, the list stays as passed in and is not cleared.
    ini.ReadList("SYS", "L", list);
    EXPECT_EQ(list, std::vector<std::string>{"keep"});
}

TEST_F(IniRobustness, JunkAroundGoodLines) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::string junk(64 * 1024, '\0');
    for (char& c : junk) {
        c = static_cast<char>(rng() & 0xFFU);
        if (c == '\r') c = 'r';  // a CR before a line break is normalised away on writing
    }
    // The junk ends in a line break so that the section header starts a line.
    WriteText(file(), junk + "\n[SYS]\nID=5\n" + junk + "\nBAUD = 57143\n");
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 1), 5);
    ini.WriteInt("SYS", "NEW", 3);
    EXPECT_EQ(ini.ReadInt("SYS", "NEW", 0), 3);
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 1), 5);
    // The junk itself is kept, byte for byte.
    EXPECT_NE(ReadText(file()).find(junk.substr(100, 1000)), std::string::npos);
}

TEST_F(IniRobustness, TenMegabyteValue) {
    const std::string big(10 * 1024 * 1024, 'x');
    WriteText(file(), "[SYS]\nBIG=" + big + "\nID=7\n");
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 1), 7);
    EXPECT_EQ(ini.ReadInt("SYS", "BIG", 1), 1);
    EXPECT_EQ(ini.ReadStr("SYS", "BIG", "").size(), big.size());
    // ReadInt answers text that is no number with the default, but ReadHex throws.
    EXPECT_THROW((void)ini.ReadHex("SYS", "BIG", 0), TConversionError);
    ini.WriteInt("SYS", "ID", 8);
    EXPECT_EQ(ini.ReadStr("SYS", "BIG", ""), big);
}

TEST_F(IniRobustness, NulBytesAndMalformedUtf8) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes in the string. The literal is split after \xFE and \xFF
    // because a hex escape would swallow the hex digits that follow it.
    WriteText(file(), "[SYS]\nA=1\0" "99\n\0B=2\nC=\xFF\xFE" "ab\nD=\xC3\xA9t\xC3\xA9\nE=\xFF" "12\n[\xC0\xAF]\nK=1\n"s);
    EXPECT_EQ(ini.ReadInt("SYS", "A", 0), 1);
    EXPECT_EQ(ini.ReadInt("SYS", "B", 0), 0);  // the NUL starts the line: nothing there
    // Each malformed byte becomes U+FFFD, which is EF BF BD in UTF-8, so two bad bytes give two of
    // them.
    EXPECT_EQ(ini.ReadStr("SYS", "C", ""), "\xEF\xBF\xBD\xEF\xBF\xBD" "ab");
    EXPECT_EQ(ini.ReadStr("SYS", "D", ""), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(ini.ReadInt("SYS", "E", 4), 4);
    EXPECT_EQ(ini.ReadSection("\xC0\xAF"), std::vector<std::string>{"K"});
    // A, C, D and E count; the B line is lost to its leading NUL.
    EXPECT_EQ(ini.ReadSectionValues("SYS").size(), 4U);
}

TEST_F(IniRobustness, OversizedFileIsUnreadableAndLeftAlone) {
    const std::string head = "[SYS]\nID=5\n";
    // The header adds 11 bytes to a filler of exactly the limit, so the file is 11 bytes too
    // large.
    std::string text = head + std::string(kMaxSettingsFileBytes, ';');
    WriteText(file(), text);
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 1), 1);
    // Writing must throw here: saving without the unread content would lose it.
    EXPECT_THROW(ini.WriteInt("SYS", "ID", 6), TIniWriteError);
    EXPECT_EQ(std::filesystem::file_size(file()), text.size());

    // Exactly at the limit is still read.
    text.resize(kMaxSettingsFileBytes);
    WriteText(file(), text);
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 1), 5);
}

TEST_F(IniRobustness, PathThatIsNoFile) {
    std::filesystem::create_directory(file());
    EXPECT_EQ(ini.ReadInt("SYS", "ID", 1), 1);
    EXPECT_THROW(ini.WriteInt("SYS", "ID", 2), TIniWriteError);

    const std::filesystem::path fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TIniGT onFifo;
    onFifo.setFileName(fifo.string());
    EXPECT_EQ(onFifo.ReadInt("SYS", "ID", 1), 1);  // neither blocks nor reads
    EXPECT_THROW(onFifo.WriteInt("SYS", "ID", 2), TIniWriteError);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // A folder that cannot be made: a plain file stands where a parent folder should be.
    WriteText(dir / "plain", "x");
    TIniGT blocked;
    // The path runs through the plain file, so the folder "sub" cannot be created.
    blocked.setFileName((dir / "plain/sub/x.ini").string());
    EXPECT_THROW(blocked.WriteInt("SYS", "ID", 2), TIniWriteError);
}
