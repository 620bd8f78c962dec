// The SONAR3 slider: top 1023, bottom 0, device levels beyond the bar's reach clamped to its top.

#include "monitors/sensors/DetectLevelSlider.h"

#include <gtest/gtest.h>

namespace korven::monitors::sensors::test {
namespace {

TEST(DetectLevelSlider, TopStandsFor1023AndBottomFor0) {
    EXPECT_EQ(detectLevelAt(0), 1023);
    EXPECT_EQ(detectLevelAt(kSliderMaxPosition), 0);
    EXPECT_EQ(detectLevelAt(kSliderInitialPosition), 0);
    EXPECT_EQ(detectLevelAt(400), 623);
}

TEST(DetectLevelSlider, SeedPositionsAndTheLevelThenWrittenBack) {
    struct Case {
        std::uint16_t seed;
        int position;
        std::uint16_t writtenBack;
    };
    const Case cases[] = {
        {0, 1023, 0},      // bar stays where it rests
        {512, 511, 512},
        {1023, 0, 1023},
        {1024, 0, 1023},   // beyond the bar's reach: top, written back as 1023
        {4095, 0, 1023},
        {65535, 0, 1023},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sliderPositionForLevel(c.seed), c.position) << c.seed;
        EXPECT_EQ(detectLevelAt(sliderPositionForLevel(c.seed)), c.writtenBack) << c.seed;
    }
}

}  // namespace
}  // namespace korven::monitors::sensors::test
