/*
 * Feeds synthetic camera memory through the thermal frame step and checks the labels, value range,
 * rendered pixels and colour bar that result. CameraImage writes the words, run hands them over
 * with the two range switches and a palette, and the tests then query the step object. That object
 * lives for a whole test, so range, activity mark and colour bar carry over from one run to the
 * next, and the order of runs matters.
 */
#include "monitors/thermal/FrameStep.h"
#include "monitors/thermal/Palettes.h"

#include <gtest/gtest.h>

#include <vector>

namespace korven::monitors::thermal::test {
namespace {

// A memory image of the camera's control table holding one frame.
class CameraImage {
public:
    // Starts with all bytes 0. The writes are not bounds-checked, so the temperature words and the
    // 80 * 60 * 2 = 9600 bytes of pixels must fit in this size.
    CameraImage() : bytes_(10241, 0) {}

    // Overwrites the whole frame, so single pixels have to be set after it; the temperatures stay
    // as they are.
    CameraImage& fill(std::uint16_t v) {
        for (int i = 0; i < kFramePixels; ++i) pixel(i % kFrameWidth, i / kFrameWidth, v);
        return *this;
    }
    // Pixels are stored row by row, two bytes each: (3, 2) is pixel 2 * 80 + 3 = 163, at byte
    // offset 326 from the image start.
    CameraImage& pixel(int x, int y, std::uint16_t v) {
        word(kImageAddress + 2 * static_cast<std::size_t>(y * kFrameWidth + x), v);
        return *this;
    }
    CameraImage& temperatures(std::uint16_t aux, std::uint16_t fpa) {
        word(kAuxAddress, aux);
        word(kFpaAddress, fpa);
        return *this;
    }
    // The span points into this object, so it must not be used after the image is gone.
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    void word(std::size_t a, std::uint16_t v) {
        bytes_[a] = static_cast<std::uint8_t>(v & 0xFFu);
        bytes_[a + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::vector<std::uint8_t> bytes_;
};

// The opaque colour expected for a palette index when run uses its default palette 0, the
// grayscale one; index 128 gives 0xFF808080.
std::uint32_t grey(int index) { return 0xFF000000u | static_cast<std::uint32_t>(index) * 0x010101u; }

class FrameStepTest : public ::testing::Test {
protected:
    // Starts on palette 0, which is why a first run with palette 0 reports no colour bar change.
    FrameStepTest() { step.begin(0); }

    FrameLabels run(const CameraImage& img, bool normal, bool sequential, int palette = 0) {
        // The fixed 2 is the kernel's choice index, which shows up in the labels as
        // Kernel::Spline.
        return step.step(img.bytes(), {palette, 2, normal, sequential});
    }
    std::uint32_t at(int x, int y) const { return step.frame().pixel(x, y); }

    ThermalFrameStep step;
};

TEST_F(FrameStepTest, ReadsTemperaturesAndPixelsFromTheMemoryImage) {
    CameraImage img;
    img.fill(7000).pixel(3, 2, 9000).temperatures(2950, 65535);
    const FrameLabels l = run(img, true, true);
    EXPECT_EQ(l.aux, "29.50");
    EXPECT_EQ(l.fpa, "655.35");  // words are unsigned
    EXPECT_EQ(l.kernel, Kernel::Spline);
    EXPECT_EQ(step.lastFrame().image[2 * 80 + 3], 9000);
    EXPECT_EQ(at(3, 2), grey(255));
    EXPECT_EQ(at(0, 0), grey(0));
    EXPECT_EQ(step.frame().size(), QSize(80, 60));
}

// The start range has its minimum above its maximum, and with normal off nothing replaces it.
// Value 0 then gives (-65535 * 256) / -65535 = 256, clamped to 255, and 65535 gives 0.
TEST_F(FrameStepTest, NormalOffKeepsTheInvertedStartRange) {
    CameraImage img;
    img.fill(0).pixel(1, 0, 65535);
    const FrameLabels l = run(img, false, false);
    EXPECT_EQ(step.range(), (ValueRange{65535, 0}));
    EXPECT_EQ(at(0, 0), grey(255));  // coldest shows hottest
    EXPECT_EQ(at(1, 0), grey(0));
    EXPECT_TRUE(l.activity.isNull());
}

TEST_F(FrameStepTest, NormalWithoutSequentialOnlyWidens) {
    CameraImage img;
    img.fill(500).pixel(0, 0, 400).pixel(1, 0, 600);
    run(img, true, false);
    EXPECT_EQ(step.range(), (ValueRange{400, 600}));
    img.fill(500);  // a narrower frame does not shrink the range
    run(img, true, false);
    EXPECT_EQ(step.range(), (ValueRange{400, 600}));
    // 500 lies halfway in the kept range: (500 - 400) * 256 / 200 = 128.
    EXPECT_EQ(at(0, 0), grey(128));
    img.pixel(5, 5, 800);
    run(img, true, false);
    EXPECT_EQ(step.range(), (ValueRange{400, 800}));
}

TEST_F(FrameStepTest, SequentialStretchesEveryFrameOverItself) {
    CameraImage img;
    img.fill(500).pixel(0, 0, 400).pixel(1, 0, 600);
    run(img, true, true);
    img.fill(510).pixel(0, 0, 505).pixel(1, 0, 515);
    run(img, true, true);
    EXPECT_EQ(step.range(), (ValueRange{505, 515}));
    EXPECT_EQ(at(0, 0), grey(0));
    EXPECT_EQ(at(1, 0), grey(255));
    // (510 - 505) * 256 / 10 = 128. Over the earlier range of 400 to 600 the same value would give
    // 140.
    EXPECT_EQ(at(2, 0), grey(128));
}

// The sequential switch counts only while normal is on, so the 450 frame leaves the range alone.
TEST_F(FrameStepTest, SequentialWithoutNormalDoesNothing) {
    CameraImage img;
    img.fill(500).pixel(0, 0, 400).pixel(1, 0, 600);
    run(img, true, false);
    img.fill(450);
    run(img, false, true);
    EXPECT_EQ(step.range(), (ValueRange{400, 600}));
}

TEST_F(FrameStepTest, NormalOffFreezesTheRangeReached) {
    CameraImage img;
    img.fill(500).pixel(0, 0, 400).pixel(1, 0, 600);
    run(img, true, true);
    // If the range still moved, 450 would be the new minimum and show index 0 instead of 64.
    img.fill(1000).pixel(0, 0, 450);
    run(img, false, false);
    EXPECT_EQ(step.range(), (ValueRange{400, 600}));
    EXPECT_EQ(at(1, 0), grey(255));  // above the frozen range
    EXPECT_EQ(at(0, 0), grey(64));   // 50 * 256 / 200
}

// Minimum and maximum coincide here, which would make the index a division by zero; a value equal
// to both takes index 128 instead.
TEST_F(FrameStepTest, UniformFrameShowsTheMiddleColour) {
    CameraImage img;
    img.fill(7777);
    run(img, true, true);
    EXPECT_EQ(step.range(), (ValueRange{7777, 7777}));
    EXPECT_EQ(at(40, 30), grey(128));
}

// The labels are those of the range in force before the frame is taken in. The first run therefore
// shows the inverted start range, and a frame's own limits appear one run later.
TEST_F(FrameStepTest, LabelsShowThePreviousFramesRange) {
    CameraImage img;
    img.fill(500).pixel(0, 0, 400).pixel(1, 0, 600);
    FrameLabels l = run(img, true, true);
    EXPECT_EQ(l.upper, "0");
    EXPECT_EQ(l.lower, "65535");
    img.fill(700).pixel(0, 0, 650).pixel(1, 0, 750);
    l = run(img, true, true);
    EXPECT_EQ(l.upper, "600");
    EXPECT_EQ(l.lower, "400");
    l = run(img, true, true);
    EXPECT_EQ(l.upper, "750");
    EXPECT_EQ(l.lower, "650");
}

// The mark cycles through four characters, so the fifth run starts again with the backslash. A run
// with normal off returns no mark and does not advance the cycle: after the bar comes the slash,
// as if that run had not happened.
TEST_F(FrameStepTest, ActivityTurnsOnlyWhileNormalIsOn) {
    CameraImage img;
    QString turns;
    for (int i = 0; i < 6; ++i) turns += run(img, true, false).activity;
    EXPECT_EQ(turns, "\\|/-\\|");
    EXPECT_TRUE(run(img, false, false).activity.isNull());
    EXPECT_EQ(run(img, true, false).activity, QChar('/'));
}

TEST_F(FrameStepTest, ColourBarFollowsThePaletteHottestOnTop) {
    CameraImage img;
    EXPECT_FALSE(run(img, false, false, 0).colourBarChanged);
    const int red = PaletteIndexOf("Red");
    const FrameLabels l = run(img, false, false, red);
    EXPECT_TRUE(l.colourBarChanged);
    EXPECT_EQ(step.colourBarPalette(), red);
    const PaletteColours& c = PaletteAt(red).colours;
    EXPECT_EQ(step.colourBar().size(), QSize(16, 256));
    // Row y of the bar shows palette entry 255 - y. Alpha is added because the palette entries are
    // not opaque colours by themselves.
    EXPECT_EQ(step.colourBar().pixel(0, 0), 0xFF000000u | c[255]);
    EXPECT_EQ(step.colourBar().pixel(15, 1), 0xFF000000u | c[254]);
    EXPECT_EQ(step.colourBar().pixel(7, 255), 0xFF000000u | c[0]);
    // The squeezed view keeps the order: red falls from top to bottom.
    const QImage& view = step.colourBarView();
    ASSERT_EQ(view.size(), QSize(16, 128));
    for (int y = 1; y < 127; ++y) EXPECT_GE(qRed(view.pixel(8, y)), qRed(view.pixel(8, y + 1))) << y;
    // Halving 256 rows to 128 puts row 2 near entry 250 and row 126 near entry 2, so the bounds
    // leave room for the smoothing between entries.
    EXPECT_GT(qRed(view.pixel(8, 2)), 200);
    EXPECT_LT(qRed(view.pixel(8, 126)), 10);
    EXPECT_FALSE(run(img, false, false, red).colourBarChanged);
}

}  // namespace
}  // namespace korven::monitors::thermal::test
