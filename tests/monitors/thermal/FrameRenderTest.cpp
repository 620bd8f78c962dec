#include "monitors/thermal/FrameRender.h"

#include <gtest/gtest.h>

namespace korven::monitors::thermal::test {
namespace {

struct IndexCase {
    std::int32_t n, minval, maxval, expected;
};

TEST(FrameRender, PaletteIndexArithmetic) {
    const IndexCase cases[] = {
        {100, 100, 200, 0},      // bottom of the range
        {200, 100, 200, 255},    // top: 256 clamped to 255
        {199, 100, 200, 253},    // 99 * 256 / 100 = 253.44, truncated
        {50, 100, 200, 0},       // below the range
        {65535, 100, 200, 255},  // above the range
        {1, 0, 3, 85},           // 256 / 3 = 85.33
        {2, 0, 3, 170},          // 512 / 3 = 170.67: truncated, not rounded
        // The start range 65535 / 0 is inverted: the coldest value takes the hottest colour and back.
        {0, 65535, 0, 255},
        {65535, 65535, 0, 0},
        {32768, 65535, 0, 127},  // (-32767 * 256) / -65535 = 127.99
        // A negative quotient truncates toward zero, then clamps to 0.
        {11, 10, 7, 0},
        {9, 10, 7, 85},  // (-256) / (-3) = 85.33
    };
    for (const IndexCase& c : cases) {
        EXPECT_EQ(PaletteIndex(c.n, {c.minval, c.maxval}), c.expected) << c.n << " in " << c.minval << ".." << c.maxval;
    }
}

TEST(FrameRender, EmptyRangeIsAStepAroundItsValue) {
    const ValueRange empty{500, 500};
    EXPECT_EQ(PaletteIndex(500, empty), 128);
    EXPECT_EQ(PaletteIndex(499, empty), 0);
    EXPECT_EQ(PaletteIndex(0, empty), 0);
    EXPECT_EQ(PaletteIndex(501, empty), 255);
    EXPECT_EQ(PaletteIndex(65535, empty), 255);
}

TEST(FrameRender, RenderWritesOpaquePaletteColoursRowMajor) {
    ImageArray image{};
    image[0] = 100;                  // (0, 0): bottom
    image[79] = 200;                 // (79, 0): top
    image[80] = 150;                 // (0, 1): 128
    image[kFramePixels - 1] = 1000;  // above
    PaletteColours palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint32_t>(i) * 0x010000u;
    std::array<std::uint32_t, kFramePixels> out{};
    RenderFrame(image, {100, 200}, palette, out);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[79], 0xFFFF0000u);
    EXPECT_EQ(out[80], 0xFF800000u);
    EXPECT_EQ(out[kFramePixels - 1], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0xFF000000u);  // 0 is below the range
}

TEST(FrameRender, WidenRangeOnlyGrows) {
    ImageArray image{};
    image.fill(300);
    image[5] = 250;
    image[6] = 420;
    ValueRange r;
    WidenRange(r, image);
    EXPECT_EQ(r, (ValueRange{250, 420}));
    image.fill(330);
    WidenRange(r, image);
    EXPECT_EQ(r, (ValueRange{250, 420}));
    image[0] = 100;
    WidenRange(r, image);
    EXPECT_EQ(r, (ValueRange{100, 420}));
}

}  // namespace
}  // namespace korven::monitors::thermal::test
