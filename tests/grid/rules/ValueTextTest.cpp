/*
 * Checks the text that raw device bytes turn into. Each case pairs a row description with its
 * bytes, lowest address first; ValueText takes the width from the number of bytes and the reading
 * from the edit type. Separate tests cover the style without a suffix and the text of 32-bit
 * floats.
 */
#include "catalogue/EditLists.h"
#include "grid/rules/ValueText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korven;

namespace {
// A gain of 0 means no engineering unit: the cases built with it expect no suffix.
TMemMapInfo row(TEditStype t, double gain = 0, const char* fmt = "", std::int32_t offset = 0) {
    TMemMapInfo r;
    r.EditType = t;
    r.EUConvGain = gain;
    r.EUDispFormat = fmt;
    r.EUConvOffset = offset;
    return r;
}
}  // namespace

TEST(ValueText, WidthsAndEditTypes) {
    struct Case {
        TMemMapInfo r;
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    // The list pointer has to be set before the array below copies this row into its two list
    // cases.
    TMemMapInfo list = row(edList);
    list.DataList = &StatusReturnList();
    // edSInt11 keeps its sign in bit 10 and its magnitude in bits 0 to 9: 0x05F4 = 1524 = 1024 +
    // 500 reads as -500 and converts to -500 * 0.114 = -57.00. The offset is taken off the raw
    // number, so 200 with offset 127 shows 73.
    const Case cases[] = {
        {row(edSint), {0xFF, 0xFF}, "-1"},
        {row(edUint), {0xFF, 0xFF}, "65535"},
        {row(edHex), {0xFF, 0xFF}, "0xFFFF"},
        {row(edHex), {0x0A}, "0x0A"},
        {row(edSint), {0x80}, "-128"},
        {row(edUint), {0x80}, "128"},
        {row(edSInt11), {0x00, 0x04}, "0"},
        {row(edSInt11), {0x05, 0x04}, "-5"},
        {row(edSInt11), {0xFF, 0xFF}, "-1023"},  // bits 11..15 ignored
        {row(edUint), {1, 2, 3}, "197121"},
        {row(edSint), {0xFF, 0xFF, 0xFF}, "16777215"},  // 3 bytes read unsigned
        {row(edHex), {1, 2, 3}, "0x00030201"},
        {row(edSint), {0xFE, 0xFF, 0xFF, 0xFF}, "-2"},
        {row(edUint), {0xFE, 0xFF, 0xFF, 0xFF}, "4294967294"},
        {row(edHex), {0x78, 0x56, 0x34, 0x12}, "0x12345678"},
        {row(edUint), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},  // width 8 is signed
        {row(edHex), {1, 0, 0, 0, 0, 0, 0, 0}, "0x00000001"},
        {row(edHex), {0, 0, 0, 0, 0, 0, 0, 0x10}, "0x1000000000000000"},
        {row(edFloat32), {0x00, 0x00, 0x80, 0x3F}, "1.0000000"},
        {row(edFloat32), {0x00, 0x00, 0x80, 0xBF}, "-1.0000000"},
        {list, {2}, "2 (all)"},
        {list, {3}, "3"},  // value equals the line count: decimal alone
        {row(edUint, 0.114, "%.2frpm"), {100, 0}, "100 (11.40rpm)"},
        {row(edSInt11, 0.114, "%.2frpm"), {0xF4, 0x05}, "-500 (-57.00rpm)"},  // raw 1524
        {row(edSInt11, 100.0 / 1023, "%.1f%%"), {0x58, 0x02}, "600 (58.7%)"},
        {row(edUint, 2.0, "%.fus"), {250}, "250 (500us)"},
        {row(edUint, 1.0, "%fºC"), {80}, "80 (80.00ºC)"},
        {row(edUint, 1.0, "%.f", 127), {200}, "200 (73)"},
        {row(edSint, 0.1, "%.2fº/ms"), {0xDC, 0xFF}, "-36 (-3.60º/ms)"},
        {row(edUint, 1.0, "%d"), {5}, "5"},  // a format error leaves the suffix out
    };
    for (const auto& c : cases) EXPECT_EQ(ValueText(c.r, c.bytes), c.text) << c.text;
}

TEST(ValueText, RestoreStyleHasNoSuffixAndFullHexWidth) {
    const TMemMapInfo r = row(edHex);
    const std::vector<std::uint8_t> b{0x1F, 0x00, 0x00};
    // Three bytes get eight hex digits by default, as in 0x00030201 above; hexDigits = 6 asks for
    // two per byte.
    EXPECT_EQ(ValueText(r, b, {.engineeringSuffix = false, .hexDigits = 6}), "0x00001F");
    const TMemMapInfo eu = row(edUint, 2.0, "%.fus");
    const std::vector<std::uint8_t> one{10};
    EXPECT_EQ(ValueText(eu, one, {.engineeringSuffix = false}), "10");
}

// 12345.678f is held as 12345.677734375. Rounding to 9 digits first gives 12345.6777, so the
// remaining decimals are zeros. Negative zero loses its sign.
TEST(ValueText, Float32Precision) {
    EXPECT_EQ(Float32Text(0.1f), "0.1000000");
    EXPECT_EQ(Float32Text(12345.678f), "12345.6777000");  // 9 significant digits, then 7 decimals
    EXPECT_EQ(Float32Text(-0.0f), "0.0000000");
    EXPECT_EQ(Float32Text(3e9f), "3.00000000E+09");
}
