// What the IO module monitor plots: 36 series and the band rule of the digital lines.

#include "monitors/io/IoTraces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korven::monitors::io::test {
namespace {

// Checks how the IO module's memory image turns into chart values, without a bus or a window.
// ImageWith builds a zeroed image holding chosen output, input and analogue words, ioSample turns
// it into 36 values, and the tests compare these with levels worked out by hand or taken from
// dinLevel and doutLevel. The series index runs from 0 to 11 for ADV, 12 to 23 for DIN and 24 to
// 35 for DOUT.
std::vector<std::uint8_t> ImageWith(std::uint16_t out, std::uint16_t in, std::uint16_t adv = 0) {
    std::vector<std::uint8_t> image(96, 0);
    // Low byte first: 0x0800 is stored as 00 08, the order ioSample has to undo.
    const auto put = [&](std::size_t a, std::uint16_t w) {
        image[a] = static_cast<std::uint8_t>(w & 0xFF);
        image[a + 1] = static_cast<std::uint8_t>(w >> 8);
    };
    put(kOutAddress, out);
    put(kInAddress, in);
    for (std::size_t i = 0; i < kLines; ++i) put(kAdvAddress + 2 * i, adv);
    return image;
}

TEST(IoTraces, ThirtySixSeriesTitledColouredAndGrouped) {
    const TColor adv[] = {8421631, 8454143, 8454016, 16777088, 16744448, 12615935,
                          16744703, 0x0000FF, 4227327, 0x808000, 8404992, 16744576};
    const auto& l = ioSeriesLayouts();
    ASSERT_EQ(l.size(), 36U);
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(l[i].title, "ADV" + n);
        EXPECT_EQ(l[i].colour, adv[i]) << i;
        EXPECT_EQ(l[i].group, "ADV");
        EXPECT_EQ(l[12 + i].title, "DIN" + n);
        EXPECT_EQ(l[12 + i].colour, clRed);
        EXPECT_EQ(l[12 + i].group, "DIN");
        EXPECT_EQ(l[24 + i].title, "DOUT" + n);
        EXPECT_EQ(l[24 + i].colour, clTeal);
        EXPECT_EQ(l[24 + i].group, "DOUT");
        EXPECT_FALSE(l[i].pointers);
    }
    EXPECT_EQ(rgbOf(8421631), (Rgb{0xFF, 0x80, 0x80})) << "0x00BBGGRR: ADV0 is a light red";
    EXPECT_EQ(rgbOf(clTeal), (Rgb{0, 0x80, 0x80}));
}

TEST(IoTraces, DigitalWordsPutEachLineAtTenOrNinetyPercentOfItsBand) {
    struct Case {
        std::uint16_t out, in;
        std::size_t series;
        double level;
    };
    // A band is 50/12 = 4.1667 wide, the inputs start at 50, and a line sits at 0.1 of its band
    // when off and at 0.9 when on. DIN0 on is thus 50 + 0.9 * 4.1667 = 53.75.
    const Case cases[] = {
        {0, 0x0001, 12, 53.75},          // DIN0 on
        {0, 0x0001, 13, 50 + 1.1 * 50 / 12},   // DIN1 off
        {0, 0x0001, 23, 50 + 11.1 * 50 / 12},  // DIN11 off
        {0x0800, 0, 35, 11.9 * 50 / 12},       // DOUT11 on: 49.58
        {0x0800, 0, 24, 0.1 * 50 / 12},        // DOUT0 off
        {0xF000, 0xF000, 23, 50 + 11.1 * 50 / 12},  // bits 12..15 not shown
        {0xF000, 0xF000, 35, 11.1 * 50 / 12},
    };
    for (const Case& c : cases) {
        const IoSample s = ioSample(ImageWith(c.out, c.in));
        EXPECT_NEAR(s.values[c.series], c.level, 1e-9) << c.series;
        // The raw words keep bits 12 to 15 even though no series plots them, as the 0xF000 cases
        // show.
        EXPECT_EQ(s.din, c.in);
        EXPECT_EQ(s.dout, c.out);
    }
    EXPECT_NEAR(ioSample(ImageWith(0x0800, 0)).values[35], 49.58, 0.005);
    const IoSample low = ioSample(ImageWith(0, 0x0001));
    for (std::size_t i = 1; i < kLines; ++i) EXPECT_DOUBLE_EQ(low.values[12 + i], dinLevel(i, false));
}

TEST(IoTraces, BandsStackWithoutTouchingOutputsBelowInputs) {
    // The value carries over from DOUT11 into the second loop, so DIN0 off (50.42) is also held
    // against DOUT11 on (49.58).
    double previous = 0;
    for (std::size_t i = 0; i < kLines; ++i) {
        EXPECT_GT(doutLevel(i, false), previous);
        EXPECT_GT(doutLevel(i, true), doutLevel(i, false));
        previous = doutLevel(i, true);
    }
    EXPECT_LT(previous, 50.0);
    for (std::size_t i = 0; i < kLines; ++i) {
        EXPECT_GT(dinLevel(i, false), previous);
        EXPECT_GT(dinLevel(i, true), dinLevel(i, false));
        previous = dinLevel(i, true);
    }
    EXPECT_LT(previous, 100.0);
}

TEST(IoTraces, AnalogueWordsPlotAsPercentOfFullScale) {
    EXPECT_DOUBLE_EQ(ioSample(ImageWith(0, 0, 4095)).values[0], 100.0);
    EXPECT_DOUBLE_EQ(ioSample(ImageWith(0, 0, 0)).values[11], 0.0);
    auto image = ImageWith(0, 0);
    // 0x07FF is 2047, and 2047 / 4095 is 49.988 percent. ADV4 and ADV6 must stay 0, which catches
    // a wrong stride or byte offset.
    image[kAdvAddress + 2 * 5] = 0xFF;  // ADV5 = 2047, little-endian
    image[kAdvAddress + 2 * 5 + 1] = 0x07;
    const IoSample s = ioSample(image);
    EXPECT_NEAR(s.values[5], 49.99, 0.01);
    EXPECT_DOUBLE_EQ(s.values[4], 0.0);
    EXPECT_DOUBLE_EQ(s.values[6], 0.0);
}

}  // namespace
}  // namespace korven::monitors::io::test
