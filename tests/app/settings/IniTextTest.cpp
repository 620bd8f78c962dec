/*
 * Checks TIniText, which works on INI text in memory: lookup, listing, setting a key and erasing a
 * section. Lookups follow the first matching section and the first matching key, and the editing
 * tests compare the whole resulting text, so a change to any untouched line shows up. Changes
 * report through their return value whether the text was altered, and refused input throws and
 * leaves the text as it was.
 */
#include "app/settings/IniErrors.h"
#include "app/settings/IniText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace korven;

namespace {

// Returns an owned string, so the result does not depend on the TIniText that ends with this call.
std::optional<std::string> Lookup(std::string_view text, std::string_view section, std::string_view key) {
    const TIniText ini(text);
    const auto v = ini.find(section, key);
    return v ? std::optional<std::string>(*v) : std::nullopt;
}

}  // namespace

TEST(IniText, ReadingRules) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string text;
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    // The text is a std::string because two rows hold NUL bytes. A nullopt means not found, which
    // differs from the empty string of "K=". In the "first section wins" row the first [SYS] lacks
    // ID, and the search does not go on to the second one, so ID=6 stays unseen.
    const Case cases[] = {
        {"plain", "[SYS]\nID=5\n", "SYS", "ID", "5"},
        {"names compare case-insensitively", "[sys]\nid=5\n", "SYS", "Id", "5"},
        {"blanks around names and values", "  [ SYS ]  \n \t ID \t=  5 6 \t\n", "SYS", "ID", "5 6"},
        {"blanks around the asked names", "[SYS]\nID=5\n", " SYS ", " ID ", "5"},
        {"first key wins", "[SYS]\nID=5\nID=6\n", "SYS", "ID", "5"},
        {"first section wins", "[SYS]\nA=1\n[X]\n[SYS]\nID=6\n", "SYS", "ID", std::nullopt},
        {"comment lines", "[SYS]\n;ID=9\n  ; ID=8\nID=5\n", "SYS", "ID", "5"},
        {"lines without = carry nothing", "[SYS]\nID\njunk line\nID=5\n", "SYS", "ID", "5"},
        {"value keeps its =", "[SYS]\nK=a=b\n", "SYS", "K", "a=b"},
        {"empty value", "[SYS]\nK=\n", "SYS", "K", ""},
        {"CRLF line ends", "[SYS]\r\nID=5\r\nX=1\r\n", "SYS", "ID", "5"},
        {"no final line end", "[SYS]\nID=5", "SYS", "ID", "5"},
        {"several CRs before a line end", "[SYS]\r\r\nID=5\r\r\n", "SYS", "ID", "5"},
        {"byte-order mark", "\xEF\xBB\xBF[SYS]\nID=5\n", "SYS", "ID", "5"},
        {"keys before any section belong to none", "ID=5\n[SYS]\n", "SYS", "ID", std::nullopt},
        {"key of another section", "[A]\nID=5\n[SYS]\nX=1\n", "SYS", "ID", std::nullopt},
        {"missing section", "[A]\nID=5\n", "SYS", "ID", std::nullopt},
        {"NUL ends a line's meaning", "[SYS]\nID=5\0" "7\nX\0=1\n"s, "SYS", "ID", "5"},
        {"NUL before =", "[SYS]\nX\0=1\n"s, "SYS", "X", std::nullopt},
        {"header without ] is junk", "[SYS]\n[OTHER\nID=5\n", "SYS", "ID", "5"},
        {"empty section name", "[]\nID=5\n", "", "ID", "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Lookup(c.text, c.section, c.key), c.expected) << c.what;
}

TEST(IniText, EntriesTakeEachKeyOnceFromTheFirstSection) {
    const TIniText ini("[S]\nb=2\nA=1\n;c=3\nB=9\nnoise\n[T]\nd=4\n[S]\ne=5\n");
    const auto entries = ini.entries("s");
    // B=9 repeats b in another case and is dropped, the comment and the noise line carry no key,
    // and e=5 sits in a second [S]. That leaves b and A, in file order and with the spelling of
    // the file.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].first, "b");
    EXPECT_EQ(entries[0].second, "2");
    EXPECT_EQ(entries[1].first, "A");
    // The index is asked with lower-case names, so the key written as A is found under "a".
    const auto index = ini.index("S");
    EXPECT_EQ(index.at("a"), "1");
    EXPECT_EQ(index.at("b"), "2");
    EXPECT_TRUE(ini.entries("none").empty());
}

TEST(IniText, SetReplacesInPlaceAndKeepsEverythingElse) {
    TIniText ini("\xEF\xBB\xBF; settings\r\n[SYS]\r\nID = 5\r\nnoise\r\n\r\n[FORM]\r\nPOS.X=1\r\n");
    EXPECT_TRUE(ini.set("sys", "id", "7"));
    // The replaced line takes the name as the caller spelled it and loses the blanks around "=".
    // Line ends become LF, while the byte-order mark, comment, noise and blank line stay.
    EXPECT_EQ(ini.text(), "\xEF\xBB\xBF; settings\n[SYS]\nid=7\nnoise\n\n[FORM]\nPOS.X=1\n");
    EXPECT_FALSE(ini.set("sys", "id", "7"));  // already so: nothing to write
    // Writing is stable: the written text reads back to the same text.
    const TIniText crs("a\r\r\n[S]\rx\r\nk=v\r");
    // Only CRs right before a line end go. The CR inside "[S]\rx" stays, and the last line gains
    // the LF it lacked.
    EXPECT_EQ(crs.text(), "a\n[S]\rx\nk=v\n");
    EXPECT_EQ(TIniText(crs.text()).text(), crs.text());
}

TEST(IniText, SetAddsAfterTheSectionsLastLineOrAppendsASection) {
    TIniText ini("[SYS]\nID=5\n\n[FORM]\nPOS.X=1\n[SYS]\nLATE=1\n");
    EXPECT_TRUE(ini.set("SYS", "BAUD", "57143"));
    EXPECT_TRUE(ini.set("NEW", "K", "v"));
    // BAUD goes after ID=5 and before the blank line, so the gap between sections is kept. It
    // lands in the first [SYS], the one that lookups use; NEW is appended at the end.
    EXPECT_EQ(ini.text(), "[SYS]\nID=5\nBAUD=57143\n\n[FORM]\nPOS.X=1\n[SYS]\nLATE=1\n[NEW]\nK=v\n");
    TIniText empty;
    EXPECT_TRUE(empty.set("S", "K", ""));
    EXPECT_EQ(empty.text(), "[S]\nK=\n");
}

TEST(IniText, SetRefusesTextThatWouldNotReadBack) {
    using namespace std::string_literals;
    // Each pair would read back as something else. Key "a=b" with value "v" would give the line
    // "a=b=v", which reads as key a with value "b=v".
    const std::pair<std::string, std::string> badNames[] = {
        {"S]", "K"}, {"S\n", "K"}, {"S", ""}, {"S", "  "}, {"S", "a=b"}, {"S", "[K"},
        {"S", ";K"}, {"S", "K\nJ"}, {"S"s, "K\0x"s},
    };
    for (const auto& [section, key] : badNames) {
        TIniText ini("[S]\nK=1\n");
        EXPECT_THROW(ini.set(section, key, "v"), TIniWriteError) << section << "/" << key;
        EXPECT_EQ(ini.text(), "[S]\nK=1\n");
    }
    TIniText ini;
    // Written as it is, this value would add a [SYS] section with its own ID=9.
    EXPECT_THROW(ini.set("S", "K", "line\n[SYS]\nID=9"), TIniWriteError);
    EXPECT_THROW(ini.set("S", "K", "a\0b"s), TIniWriteError);
    // The refusal comes before any change: not even the header [S] was added.
    EXPECT_TRUE(ini.empty());
}

TEST(IniText, EraseSectionRemovesEveryCopy) {
    TIniText ini("[A]\nx=1\n[S]\ny=2\n; note\n[B]\nz=3\n[s]\nw=4\n");
    EXPECT_TRUE(ini.EraseSection("S"));
    // Both [S] and [s] go, each from its header to the next one, including the comment. Removing
    // just the first would let the second take its place in lookups.
    EXPECT_EQ(ini.text(), "[A]\nx=1\n[B]\nz=3\n");
    EXPECT_FALSE(ini.EraseSection("S"));
}
