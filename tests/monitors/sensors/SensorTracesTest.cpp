// What the AX-S1 and SONAR3 monitors plot from the memory image.

#include "monitors/sensors/AxS1Traces.h"
#include "monitors/sensors/SonarTraces.h"

#include <gtest/gtest.h>

#include <vector>

namespace korven::monitors::sensors::test {
namespace {

// Checks, on hand-filled images, the series tables, axes and scaling of two sensor monitors. The
// sampling tests write bytes into the zeroed 128-byte Image, run axS1Sample or sonarSample on it
// and compare the result with a known value; the layouts are read directly. AX-S1 bytes are scaled
// to percent, while the SONAR3 word is plotted as it is.
std::vector<std::uint8_t> Image() { return std::vector<std::uint8_t>(128, 0); }

TEST(AxS1Traces, SevenSeriesInListOrderWithTheirAddressesAndPointers) {
    struct Row {
        std::string_view title;
        std::size_t address;
        std::optional<TColor> pointer;
    };
    // An empty pointer means the series is expected to have pointers switched off; its colour is
    // then left unchecked below.
    const Row rows[] = {
        {"IR Left Fire Data", 26, clRed},      {"IR Center Fire Data", 27, clGreen},
        {"IR Right Fire Data", 28, {}},        {"Light Left Data", 29, {}},
        {"Light Center Data", 30, clPurple},   {"Light Right Data", 31, clPurple},
        {"Sound Data", 35, clPurple},
    };
    const auto& traces = axS1Traces();
    ASSERT_EQ(traces.size(), std::size(rows));
    for (std::size_t i = 0; i < traces.size(); ++i) {
        EXPECT_EQ(traces[i].layout.title, rows[i].title);
        EXPECT_EQ(traces[i].address, rows[i].address) << rows[i].title;
        EXPECT_EQ(traces[i].layout.pointers, rows[i].pointer.has_value()) << rows[i].title;
        if (rows[i].pointer) {
            EXPECT_EQ(traces[i].layout.colour, rows[i].pointer) << rows[i].title;
        }
    }
    EXPECT_EQ(rgbOf(clRed), (Rgb{255, 0, 0}));
    EXPECT_EQ(rgbOf(clGreen), (Rgb{0, 128, 0}));
    EXPECT_EQ(rgbOf(clPurple), (Rgb{128, 0, 128}));
}

TEST(AxS1Traces, BytesPlotAsPercentOf255OnAFixedTurnedAxis) {
    EXPECT_DOUBLE_EQ(axS1Level(0), 0.0);
    EXPECT_DOUBLE_EQ(axS1Level(255), 100.0);
    EXPECT_NEAR(axS1Level(128), 50.196, 1e-3);
    const AxisLayout axis = axS1Axis();
    EXPECT_EQ(axis.min, 0.0);
    EXPECT_EQ(axis.max, 100.0);
    EXPECT_EQ(axis.labelAngle, 90);
}

TEST(AxS1Traces, SampleTakesSoundFromAddress35NotTheDetectedFlagsBetween) {
    auto image = Image();
    // The values 130 to 180 all fit a byte and differ per address, so a sample taken from 32 to 34
    // would not give the 100 percent expected of address 35.
    for (std::size_t a = 26; a <= 36; ++a) image[a] = static_cast<std::uint8_t>(a * 5);
    image[35] = 255;
    const auto v = axS1Sample(image);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(v[i], axS1Level(static_cast<std::uint8_t>((26 + i) * 5)));
    EXPECT_DOUBLE_EQ(v[6], 100.0);
}

TEST(SonarTraces, DistanceIsTheLittleEndianWordAt42Unscaled) {
    auto image = Image();
    // 0x04D2 is 4 * 256 + 210 = 1234; read high byte first it would be 53764.
    image[42] = 0xD2;
    image[43] = 0x04;
    EXPECT_DOUBLE_EQ(sonarSample(image), 1234.0) << "above the axis top, drawn and clipped";
    const AxisLayout axis = sonarAxis();
    EXPECT_EQ(axis.min, 0.0);
    EXPECT_EQ(axis.max, 1000.0);
    EXPECT_EQ(axis.labelAngle, 90);
    const SeriesLayout s = sonarDistanceLayout();
    EXPECT_EQ(s.title, "Distance");
    EXPECT_EQ(s.colour, clRed);
    EXPECT_TRUE(s.pointers);
}

}  // namespace
}  // namespace korven::monitors::sensors::test
