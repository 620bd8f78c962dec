/*
 * Checks the image resampler and its five filter kernels. The kernel test fixes names, radii and
 * weights; the image tests then use properties that hold without stored reference pictures, such
 * as flat areas staying flat, edges not ringing and equal sizes changing nothing. The last test
 * reuses one resampler across kernels and sizes and compares it with a new one each time, because
 * results must not depend on earlier calls.
 */
#include "monitors/thermal/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korven::monitors::thermal::test {
namespace {

constexpr Kernel kAll[] = {Kernel::Box, Kernel::Linear, Kernel::Spline, Kernel::Lanczos, Kernel::Mitchell};

// For an 80 x 60 source these cover enlarging, shrinking and the unchanged size; 81 x 59 grows in
// one direction while it shrinks in the other.
const QSize kSizes[] = {{1280, 960}, {250, 246}, {81, 59}, {40, 30}, {7, 3}, {80, 60}};

TEST(Kernels, NamesRadiiAndChoiceIndexes) {
    // Listed in choice order, since the loop compares row i with KernelAt(i).
    const std::pair<Kernel, double> radii[] = {
        {Kernel::Box, 0.5}, {Kernel::Linear, 1}, {Kernel::Spline, 2}, {Kernel::Lanczos, 3}, {Kernel::Mitchell, 2}};
    for (int i = 0; i < kKernelCount; ++i) {
        EXPECT_EQ(KernelAt(i), radii[i].first);
        EXPECT_EQ(KernelRadius(radii[i].first), radii[i].second);
        EXPECT_EQ(KernelFromName(KernelName(radii[i].first)), radii[i].first);
        // Just beyond its radius a kernel has to weigh nothing, or samples outside the window
        // would be missing from the sum.
        EXPECT_EQ(KernelWeight(radii[i].first, radii[i].second + 0.01), 0.0);
    }
    EXPECT_EQ(KernelFromName("lanczos"), Kernel::Lanczos);
    EXPECT_FALSE(KernelFromName("Bicubic"));
    // Standard values: B-spline 2/3 at 0, Mitchell (1/3, 1/3) 8/9 at 0 and 1/18 at 1, Lanczos 0 at integers.
    EXPECT_NEAR(KernelWeight(Kernel::Spline, 0), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(KernelWeight(Kernel::Mitchell, 0), 8.0 / 9.0, 1e-12);
    EXPECT_NEAR(KernelWeight(Kernel::Mitchell, 1), 1.0 / 18.0, 1e-12);
    EXPECT_NEAR(KernelWeight(Kernel::Lanczos, 2), 0.0, 1e-12);
    // The box includes its left end and excludes its right one, so a sample exactly between two
    // pixels counts once and not twice.
    EXPECT_EQ(KernelWeight(Kernel::Box, -0.5), 1.0);
    EXPECT_EQ(KernelWeight(Kernel::Box, 0.5), 0.0);
}

// A flat image stays exact only if the weights of every output pixel add up to one after rounding,
// also at the borders where part of the window falls outside. The channel 0xFE sits close to the
// upper limit, so a small excess shows too.
TEST(Resampler, FlatStaysFlat) {
    QImage flat(80, 60, QImage::Format_RGB32);
    flat.fill(QColor(0x12, 0x9A, 0xFE));
    Resampler r;
    for (Kernel k : kAll) {
        for (QSize size : kSizes) {
            const QImage out = r.resample(flat, size, k);
            ASSERT_EQ(out.size(), size);
            ASSERT_EQ(out.format(), QImage::Format_RGB32);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    ASSERT_EQ(out.pixel(x, y), 0xFF129AFEu) << KernelName(k).data() << " " << size.width() << "x"
                                                            << size.height() << " at " << x << "," << y;
        }
    }
}

// Columns 0..39 dark, 40..79 bright; the result's rows must never turn back.
TEST(Resampler, StepEdgeStaysMonotoneForPositiveKernels) {
    QImage step(80, 60, QImage::Format_RGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) step.setPixel(x, y, x < 40 ? 0xFF204060u : 0xFFE0C020u);
    Resampler r;
    // Lanczos and Mitchell have negative weights and can overshoot beside an edge, so they are
    // left out.
    for (Kernel k : {Kernel::Box, Kernel::Linear, Kernel::Spline}) {
        for (QSize size : kSizes) {
            const QImage out = r.resample(step, size, k);
            // Samples about seven rows; the lower bound of 1 keeps the loop moving when the height
            // is below 7, as 3 / 7 is 0.
            for (int y = 0; y < size.height(); y += std::max(1, size.height() / 7)) {
                for (int x = 1; x < size.width(); ++x) {
                    // Red rises across the edge, from 0x20 to 0xE0, while blue falls from 0x60 to
                    // 0x20, hence the opposite comparisons.
                    const QRgb a = out.pixel(x - 1, y), b = out.pixel(x, y);
                    ASSERT_LE(qRed(a), qRed(b)) << KernelName(k).data() << " " << size.width() << " x " << x;
                    ASSERT_GE(qBlue(a), qBlue(b)) << KernelName(k).data() << " " << size.width() << " x " << x;
                }
                // The outer columns must not feel the edge even at width 7. One output pixel then
                // spans about 11.4 source columns, so the spline reaches some 23 columns from a
                // centre near 5.7, still short of column 40.
                EXPECT_EQ(out.pixel(0, y), 0xFF204060u);
                EXPECT_EQ(out.pixel(size.width() - 1, y), 0xFFE0C020u);
            }
        }
    }
}

TEST(Resampler, BoxMagnifiesToWholeBlocks) {
    QImage src(2, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, 0xFF000000u);
    src.setPixel(1, 0, 0xFFFF0000u);
    src.setPixel(0, 1, 0xFF00FF00u);
    src.setPixel(1, 1, 0xFF0000FFu);
    Resampler r;
    const QImage out = r.resample(src, {32, 32}, Kernel::Box);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(out.pixel(x, y), src.pixel(x / 16, y / 16)) << x << "," << y;
}

// These kernels weigh 1 at distance 0 and 0 at other whole distances, so each pixel reproduces
// itself. Spline and Mitchell weigh 2/3 and 8/9 at 0 and therefore blur even at equal size.
TEST(Resampler, SameSizeWithInterpolatingKernelsIsIdentity) {
    QImage src(80, 60, QImage::Format_RGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) src.setPixel(x, y, 0xFF000000u | static_cast<QRgb>((x * 3) << 16 | (y * 4) << 8 | ((x * y) & 0xFF)));
    Resampler r;
    for (Kernel k : {Kernel::Box, Kernel::Linear, Kernel::Lanczos}) EXPECT_EQ(r.resample(src, src.size(), k), src);
}

TEST(Resampler, ReusedWithChangingSizesAndKernels) {
    QImage src(80, 60, QImage::Format_RGB32);
    src.fill(Qt::black);
    // A single white pixel on black makes the kernel's whole footprint visible, so weights left
    // over from another size or kernel would show as a difference.
    src.setPixel(40, 30, 0xFFFFFFFFu);
    Resampler shared;
    for (Kernel k : kAll) {
        for (QSize size : kSizes) {
            Resampler fresh;
            EXPECT_EQ(shared.resample(src, size, k), fresh.resample(src, size, k)) << KernelName(k).data();
        }
    }
    // A zero width gives a null image, even from a resampler that has already produced valid ones.
    EXPECT_TRUE(shared.resample(src, {0, 10}, Kernel::Box).isNull());
}

}  // namespace
}  // namespace korven::monitors::thermal::test
