/*
 * Checks the rules that carry a grid cell through an edit, without a grid or a bus. EditorFor
 * picks the editor and its limits, EditStartText turns the shown text into the text editing starts
 * from, and PrepareWrite turns the typed text into little-endian bytes plus a count of beeps, or
 * into nothing when the text is refused. The tests build their table rows in memory and add a list
 * or a set of permitted values where a case needs one.
 */
#include "catalogue/EditLists.h"
#include "grid/rules/EditRules.h"

#include <gtest/gtest.h>

using namespace korven;

namespace {
TMemMapInfo row(TEditStype t, std::int64_t lo, std::int64_t hi) {
    TMemMapInfo r;
    r.EditType = t;
    r.MinValue = lo;
    r.MaxValue = hi;
    return r;
}
using Bytes = std::vector<std::uint8_t>;
}  // namespace

// The text is cut at the first blank and loses its 0x prefix.
TEST(EditRules, StartText) {
    EXPECT_EQ(EditStartText("100 (11.40rpm)"), "100");
    EXPECT_EQ(EditStartText("0x01FF"), "01FF");
    EXPECT_EQ(EditStartText("2 (all)"), "2");
    EXPECT_EQ(EditStartText(" 0x1F"), " 1F");  // a leading blank keeps the whole text
    EXPECT_EQ(EditStartText(""), "");
}

TEST(EditRules, ParseLimitAndConvert) {
    TMemMapInfo list = row(edList, 0, 2);
    list.DataList = &StatusReturnList();
    TMemMapInfo xlBaud = row(edList, 0, 254);
    xlBaud.SetConcrete = TSetConcrete{{0, 3}};
    struct Case {
        TMemMapInfo r;
        int width;
        const char* text;
        bool ok;
        Bytes bytes;
        int beeps;
    };
    // An edSInt11 value is a magnitude with its sign in bit 10: -5 becomes 0x0405, and -2000 is
    // clamped to -1023 and becomes 0x07FF. edSint uses two's complement. Clamping costs one beep,
    // while text that is no number, or too long for one, is refused without a beep.
    const Case cases[] = {
        {row(edSInt11, -1023, 1023), 2, "-5", true, {0x05, 0x04}, 0},
        {row(edSInt11, -1023, 1023), 2, "-2000", true, {0xFF, 0x07}, 1},
        {row(edSInt11, -1023, 1023), 2, "500", true, {0xF4, 0x01}, 0},
        {row(edHex, 0, 255), 1, "1F", true, {0x1F}, 0},
        {row(edHex, 0, 255), 1, "0x1F", true, {0x1F}, 0},
        {row(edHex, 0, 255), 1, "xyz", false, {}, 0},
        {row(edHex, 0, 65535), 2, "", false, {}, 0},
        {row(edUint, 0, 1023), 2, "1024", true, {0xFF, 0x03}, 1},
        {row(edUint, 0, 1023), 2, "12a", false, {}, 0},
        {row(edUint, 0, 1023), 2, "99999999999999999999999", false, {}, 0},
        {row(edSint, -24576, 24576), 2, "-1", true, {0xFF, 0xFF}, 0},
        {row(edSint, -250950, 250950), 4, "300000", true, {0x46, 0xD4, 0x03, 0x00}, 1},
        {list, 1, "3 (all)", true, {2}, 1},  // 3 is clamped to the range 0..2
        {list, 1, "1 (only read inst.)", true, {1}, 0},
        {list, 1, "2", true, {0}, 0},          // no blank: 0
        {list, 1, " (x)", true, {1}, 0},       // blank first: 1
        {xlBaud, 1, "4 (x)", true, {0}, 1},    // outside the set: 0 with a beep
        {xlBaud, 1, "3 (1000000bps)", true, {3}, 0},
    };
    for (const auto& c : cases) {
        const auto r = PrepareWrite(c.r, c.width, c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        // A refused text has no bytes or beeps to compare.
        if (!r) continue;
        EXPECT_EQ(r->bytes, c.bytes) << c.text;
        EXPECT_EQ(r->beeps, c.beeps) << c.text;
    }
}

TEST(EditRules, Editors) {
    TMemMapInfo list = row(edList, 0, 2);
    list.DataList = &StatusReturnList();
    const auto l = EditorFor(list, 1);
    EXPECT_EQ(l.kind, EditorKind::List);
    EXPECT_EQ(l.listEntries, (std::vector<std::string>{"0 (nothing)", "1 (only read inst.)", "2 (all)"}));
    const auto h = EditorFor(row(edHex, 0, 65535), 2);
    EXPECT_EQ(h.kind, EditorKind::Hex);
    // Six characters hold "0x" and the four digits of two bytes.
    EXPECT_EQ(h.maxLength, 6);
    const auto s = EditorFor(row(edSint, -5000000000LL, 10), 4);
    EXPECT_EQ(s.kind, EditorKind::Spin);
    // The lower limit lies below the 32-bit range and is cut to it; the upper limit of 10 fits and
    // stays.
    EXPECT_EQ(s.spinMin, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(s.spinMax, 10);
    EXPECT_EQ(EditorFor(row(edFloat32, 0, 255), 4).kind, EditorKind::Text);
}
