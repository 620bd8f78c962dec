/*
 * Pins down how typed values are turned into INI text and back, including the exact bytes stored.
 * Most tests either write through the component and compare the file, or store hand-made text and
 * read it through the component. They share one rule with two outcomes: a missing key gives the
 * caller's default or current value, while unparsable text does the same for integers, booleans
 * and window positions but throws for hex, colours and floats. The component keeps its fence
 * between calls, so tests set it before the steps that depend on it.
 */
#include "tests/support/TempDir.h"

#include "app/settings/IniErrors.h"
#include "app/settings/IniGT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korven;
using korven::testsupport::ReadText;
using korven::testsupport::TempDir;
using korven::testsupport::WriteText;

namespace {

// Each bracket is one character but three bytes in UTF-8, so stripping a fence cannot simply drop
// one byte at each end.
constexpr const char* kOpen = "\xEF\xBD\xA2";   // U+FF62
constexpr const char* kClose = "\xEF\xBD\xA3";  // U+FF63

// Only the name is set here; the file appears with the first Store or write. Store replaces the
// whole text behind the component's back, so reads after it must see the new content.
class IniGTValues : public ::testing::Test {
protected:
    IniGTValues() { ini.setFileName(file().string()); }
    std::filesystem::path file() const { return dir / "test.ini"; }
    void Store(std::string_view text) const { WriteText(file(), text); }
    std::string Stored() const { return ReadText(file()); }

    TempDir dir;
    TIniGT ini;
};

}  // namespace

TEST_F(IniGTValues, IntegersAndBooleans) {
    // The default -9 marks refused text. Hex digits may fill all 32 bits, so $FFFFFFFF is -1, but
    // $100000000 needs a 33rd bit and is refused. Decimals must fit the signed range, so
    // 2147483648 is refused while -2147483648 is accepted.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"42", 42},       {" -5 ", -5},      {"+7", 7},          {"$FF", 255},   {"0x10", 16},
        {"0XfF", 255},    {"-$10", -16},     {"$FFFFFFFF", -1},  {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", -9}, {"$100000000", -9}, {"12abc", -9},  {"", -9},       {"$", -9},
        {"1.5", -9},      {"true", -9},      {"- 5", -9},
    };
    for (const auto& [stored, expected] : cases) {
        Store(std::string("[S]\nK=") + stored + "\n");
        EXPECT_EQ(ini.ReadInt("S", "K", -9), expected) << "'" << stored << "'";
    }
    // Booleans are read as integers: 2 is true because it is not zero.
    Store("[S]\nA=2\nB=0\nC=yes\n");
    EXPECT_TRUE(ini.ReadBool("S", "A", false));
    EXPECT_FALSE(ini.ReadBool("S", "B", true));
    EXPECT_TRUE(ini.ReadBool("S", "C", true));  // unparsable: the default
    EXPECT_FALSE(ini.ReadBool("S", "missing", false));

    ini.WriteInt("S", "N", -123);
    ini.WriteBool("S", "T", true);
    ini.WriteBool("S", "F", false);
    // New keys go to the end of the section in the order written, and the existing lines stay as
    // they were.
    EXPECT_EQ(Stored(), "[S]\nA=2\nB=0\nC=yes\nN=-123\nT=1\nF=0\n");
}

TEST_F(IniGTValues, FencesOnReading) {
    struct Case {
        TIniGTFence fence;
        std::string stored;
        std::string expected;
    };
    const std::string corners = std::string(kOpen) + "x" + kClose;
    const Case cases[] = {
        {fnVer11Mode, "ab", "ab"},          // no fence: unchanged
        {fnVer11Mode, "\"", "\""},          // one character: never stripped
        {fnVer11Mode, "\"x\"", "x"},        // Ver11 accepts quotes...
        {fnVer11Mode, corners, "x"},        // ...and corner brackets
        {fnDoubleQuote, "\"x\"", "x"},
        {fnDoubleQuote, corners, corners},  // the other fence stays
        {fnParenthesis, corners, "x"},
        {fnParenthesis, "\"x\"", "\"x\""},
        {fnNone, "\"x\"", "\"x\""},         // fnNone never strips
        {fnNone, corners, corners},
        {fnDoubleQuote, "\"\"", ""},
        {fnDoubleQuote, "\"a\"b\"", "a\"b"},  // only the outer pair
        {fnParenthesis, std::string(kOpen) + kClose, ""},
        {fnParenthesis, kOpen, kOpen},
    };
    // The fence is set after the text is stored, which shows that it is applied on reading and is
    // no property of the file.
    for (const Case& c : cases) {
        Store("[S]\nK=" + c.stored + "\n");
        ini.setFence(c.fence);
        EXPECT_EQ(ini.ReadStr("S", "K", "def"), c.expected) << c.fence << " " << c.stored;
        EXPECT_EQ(ini.ReadStr("S", "missing", "d\"ef"), "d\"ef") << c.fence;  // missing: the default
    }
}

TEST_F(IniGTValues, FencesOnWriting) {
    // Ver11 accepts both fences on reading but writes only the corner brackets.
    const std::pair<TIniGTFence, std::string> cases[] = {
        {fnDoubleQuote, "\"a b\""},
        {fnParenthesis, std::string(kOpen) + "a b" + kClose},
        {fnVer11Mode, std::string(kOpen) + "a b" + kClose},
        {fnNone, "a b"},
    };
    for (const auto& [fence, stored] : cases) {
        ini.setFence(fence);
        // The same key is overwritten in each round, so the file keeps a single line whatever
        // fence came before.
        ini.WriteStr("S", "K", "a b");
        EXPECT_EQ(Stored(), "[S]\nK=" + stored + "\n") << fence;
        EXPECT_EQ(ini.ReadStr("S", "K", ""), "a b") << fence;
    }
    // Blanks inside a fence survive; bare ones are trimmed like every value.
    ini.setFence(fnDoubleQuote);
    ini.WriteStr("S", "K", "  padded  ");
    EXPECT_EQ(ini.ReadStr("S", "K", ""), "  padded  ");
    // A line break would split the value into a second INI line, so it is refused even inside a
    // fence.
    EXPECT_THROW(ini.WriteStr("S", "K", "two\nlines"), TIniWriteError);
}

TEST_F(IniGTValues, HexAndColour) {
    // Hex is written as 0x and eight upper-case digits, and a negative number as its 32-bit
    // pattern: -1 becomes 0xFFFFFFFF.
    ini.WriteHex("S", "H", 255);
    ini.WriteHex("S", "N", -1);
    ini.WriteColor("S", "C", 0x00FF8000U);
    EXPECT_EQ(Stored(), "[S]\nH=0x000000FF\nN=0xFFFFFFFF\nC=0x00FF8000\n");
    EXPECT_EQ(ini.ReadHex("S", "H", 0), 255);
    EXPECT_EQ(ini.ReadHex("S", "N", 0), -1);
    EXPECT_EQ(ini.ReadColor("S", "C", 0), 0x00FF8000U);
    EXPECT_EQ(ini.ReadHex("S", "missing", 77), 77);

    // In the first case "$F" is skipped, leaving F000000; in "red" only the d remains. The pound
    // sign takes two bytes but counts as one character, so the first F goes with it and one F is
    // left. Its literal is split because a hex escape would otherwise swallow the FF.
    const std::pair<const char*, std::int32_t> parsed[] = {
        {"$FF000000", 0x0F000000},   // the first two characters are skipped whatever they are
        {"red", 0xD},
        {"0x1234567890", 0x12345678},  // at most 8 digits
        {"0xabc", 0xABC},
        {"\xC2\xA3" "FF", 0xF},        // characters, not bytes, are skipped
    };
    for (const auto& [stored, expected] : parsed) {
        Store(std::string("[S]\nH=") + stored + "\n");
        EXPECT_EQ(ini.ReadHex("S", "H", 0), expected) << stored;
    }
    // Nothing is left after two characters in the first three; the others contain something that
    // is no hex digit. The default does not help here, as it serves missing keys only.
    for (const char* bad : {"", "0x", "ab", "0xZZ", "0x12 4", "0x-1"}) {
        Store(std::string("[S]\nH=") + bad + "\n");
        EXPECT_THROW((void)ini.ReadHex("S", "H", 0), TConversionError) << "'" << bad << "'";
        EXPECT_THROW((void)ini.ReadColor("S", "H", 0), TConversionError) << "'" << bad << "'";
    }
}

TEST_F(IniGTValues, FloatsAndDateTimes) {
    // Compared for exact equality, so the text must carry enough digits for 1/3 and for 5e-324,
    // the smallest positive double.
    const double values[] = {0.1, -2.5, 1e300, 5e-324, 123456.789, 1.0 / 3.0, 0.0,
                             std::numeric_limits<double>::infinity()};
    for (const double v : values) {
        ini.WriteFloat("S", "F", v);
        EXPECT_EQ(ini.ReadFloat("S", "F", 99), v);
    }
    // Enough digits, but no more than needed: 0.1 is stored as 0.1 and not as a 17-digit
    // expansion.
    ini.WriteFloat("S", "F", 0.1);
    ini.WriteDateTime("S", "D", 45000.25);  // 2023-03-15 06:00
    EXPECT_EQ(Stored(), "[S]\nF=0.1\nD=45000.25\n");
    EXPECT_EQ(ini.ReadDateTime("S", "D", 0), 45000.25);
    EXPECT_EQ(ini.ReadFloat("S", "missing", 1.5), 1.5);
    ini.WriteFloat("S", "F", std::nan(""));
    // NaN is unequal even to itself, so it cannot go into the table above.
    EXPECT_TRUE(std::isnan(ini.ReadFloat("S", "F", 0)));

    // A decimal comma, trailing characters and a number too large for a double are all errors;
    // 1e999 does not become infinity, although a stored infinity reads back.
    for (const char* bad : {"", "1,5", "abc", "1.5x", "1e999", "+-1"}) {
        Store(std::string("[S]\nF=") + bad + "\n");
        EXPECT_THROW((void)ini.ReadFloat("S", "F", 0), TConversionError) << "'" << bad << "'";
        EXPECT_THROW((void)ini.ReadDateTime("S", "F", 0), TConversionError) << "'" << bad << "'";
    }
    Store("[S]\nF=+2.5\n");
    EXPECT_EQ(ini.ReadFloat("S", "F", 0), 2.5);
}

TEST_F(IniGTValues, Lists) {
    ini.setFence(fnDoubleQuote);
    // The fence applies to the entries but not to the count, and it keeps an empty entry visible
    // as a pair of quotes.
    ini.WriteList("S", "L", {"a", "b c", ""});
    EXPECT_EQ(Stored(), "[S]\nL.Count=3\nL.0=\"a\"\nL.1=\"b c\"\nL.2=\"\"\n");
    std::vector<std::string> list;
    ini.ReadList("S", "L", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b c", ""}));

    // A shorter list leaves the longer one's tail in the file; the count decides.
    ini.WriteList("S", "L", {"z"});
    ini.ReadList("S", "L", list);
    // The count is now 1, so the leftover entries 1 and 2 are not read.
    EXPECT_EQ(list, std::vector<std::string>{"z"});
    EXPECT_NE(Stored().find("L.2="), std::string::npos);

    // Count 3 with only ".0" stored: the rest come from the list's old entries or are empty.
    Store("[S]\nL.Count=3\nL.0=new\n");
    ini.setFence(fnNone);
    list = {"old0", "old1"};
    ini.ReadList("S", "L", list);
    EXPECT_EQ(list, (std::vector<std::string>{"new", "old1", ""}));

    // No count: the list's own size; an unparsable count too.
    Store("[S]\nL.0=x\nL.1=y\nL.2=z\n");
    // Two entries in the list mean that two are read, and L.2 is ignored.
    list = {"a", "b"};
    ini.ReadList("S", "L", list);
    EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));
    Store("[S]\nL.Count=lots\nL.0=x\n");
    // The list still holds x and y from the step before: its size 2 replaces the bad count, and y
    // fills in for the missing L.1.
    ini.ReadList("S", "L", list);
    EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));

    Store("[S]\nL.Count=-4\n");
    // A negative count is taken as zero and empties the list.
    ini.ReadList("S", "L", list);
    EXPECT_TRUE(list.empty());
    // A hostile count is capped instead of exhausting memory.
    Store("[S]\nL.Count=2147483647\nL.0=x\n");
    ini.ReadList("S", "L", list);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(TIniGT::kMaxListEntries));
    EXPECT_EQ(list.front(), "x");
}

TEST_F(IniGTValues, Fonts) {
    const TIniFont font{"Noto Sans", 9, fsBold | fsUnderline, 0x000000FFU};
    ini.setFence(fnDoubleQuote);
    ini.WriteFont("S", "F", font);
    EXPECT_EQ(Stored(), "[S]\nF.Name=Noto Sans\nF.Size=9\nF.Style=5\nF.Color=0x000000FF\n");  // name bare
    // Differs from the stored font in each field, so a field that was not read would show.
    TIniFont read{"x", 1, 0, 0};
    ini.ReadFont("S", "F", read);
    EXPECT_EQ(read, font);

    // The name is read with the Ver11 fence whatever the component's fence is; style bits
    // beyond strike-out are dropped; missing keys keep the current values.
    Store(std::string("[S]\nF.Name=") + kOpen + "Mono" + kClose + "\nF.Style=255\n");
    ini.setFence(fnNone);
    read = font;
    ini.ReadFont("S", "F", read);
    // 255 is masked to the four style bits, giving 15; size 9 and the colour come from the font
    // passed in.
    EXPECT_EQ(read, (TIniFont{"Mono", 9, 15, 0x000000FFU}));
    EXPECT_EQ(ini.Fence(), fnNone);

    // An unreadable colour leaves the whole font unchanged.
    Store("[S]\nF.Name=Other\nF.Size=20\nF.Color=0xZZ\n");
    read = font;
    EXPECT_THROW(ini.ReadFont("S", "F", read), TConversionError);
    // Name and size were readable, yet neither was taken: the fields may be assigned only once all
    // of them have been parsed.
    EXPECT_EQ(read, font);
}

TEST_F(IniGTValues, WindowGeometry) {
    Store("[FORM]\nPOS.X=40\nPOS.YSize=700\nPOS.Y=junk\n");
    // Position and size share the prefix POS but are read separately, so the stored YSize of 700
    // has no effect until ReadWinSize.
    TWindowGeometry w{1, 2, 560, 600};
    ini.ReadWinPos("FORM", "POS", w);
    EXPECT_EQ(w, (TWindowGeometry{40, 2, 560, 600}));  // missing and unparsable keep the current value
    ini.ReadWinSize("FORM", "POS", w);
    EXPECT_EQ(w, (TWindowGeometry{40, 2, 560, 700}));

    Store("");
    ini.WriteWinPos("FORM", "POS", TWindowGeometry{-10, 20, 560, 800});
    ini.WriteWinSize("FORM", "POS", TWindowGeometry{-10, 20, 560, 800});
    EXPECT_EQ(Stored(), "[FORM]\nPOS.X=-10\nPOS.Y=20\nPOS.XSize=560\nPOS.YSize=800\n");

    // The last two numbers of the rectangle are stored as they stand: XSize is 660, not the
    // difference 660 - 100 = 560.
    const TWindowPlacement placement{2, 3, {-4, -5}, {100, 120, 660, 920}};
    ini.WriteWin("FORM", "W", placement);
    // Searched as one block, which fixes the order of the keys while ignoring the POS keys already
    // in the section.
    EXPECT_NE(Stored().find("W.Flags=2\nW.Show=3\nW.MaxX=-4\nW.MaxY=-5\nW.X=100\nW.Y=120\nW.XSize=660\nW.YSize=920\n"),
              std::string::npos);
    TWindowPlacement read;
    ini.ReadWin("FORM", "W", read);
    EXPECT_EQ(read, placement);
    TWindowPlacement untouched{9, 9, {9, 9}, {9, 9, 9, 9}};
    // No key has this prefix, so each field keeps its 9.
    ini.ReadWin("FORM", "none", untouched);
    EXPECT_EQ(untouched, (TWindowPlacement{9, 9, {9, 9}, {9, 9, 9, 9}}));
}

TEST_F(IniGTValues, SectionsAndCheck) {
    Store("[S]\nb=2\nEmpty=\nA=\"q\"\nb=3\n[T]\nx=1\n");
    // Section names ignore case. The repeated b is listed once, at its first place, and its first
    // value, 2, is the one reported below.
    EXPECT_EQ(ini.ReadSection("s"), (std::vector<std::string>{"b", "Empty", "A"}));
    EXPECT_EQ(ini.ReadSectionValues("S"), (std::vector<std::string>{"b=2", "Empty=", "A=\"q\""}));
    EXPECT_TRUE(ini.ReadSection("none").empty());
    EXPECT_TRUE(ini.Check("S", "b"));
    EXPECT_FALSE(ini.Check("S", "Empty"));  // an empty value counts as absent
    EXPECT_FALSE(ini.Check("S", "missing"));
    ini.EraseSection("S");
    // Erasing removes the header and both b lines, and leaves the next section alone.
    EXPECT_EQ(Stored(), "[T]\nx=1\n");
    EXPECT_FALSE(ini.Check("S", "b"));
}
