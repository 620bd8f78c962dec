/*
 * Scales a picture in two passes, using weights worked out once per axis. plan turns a pair of
 * lengths and a kernel into a window of source pixels and weights for each output position, and
 * returns at once while these inputs stay the same. resampleInto then scales each source row to
 * the output width in floats, sums those rows into output rows, and rounds at the very end. Plans
 * and buffers belong to the object and are overwritten by each call, so one object must not be
 * used by two threads at once.
 */
#include "monitors/thermal/Resampler.h"

#include <algorithm>
#include <cmath>

namespace korven::monitors::thermal {
namespace {

// Rounded and clamped to 0..255 without branches, so that the loop over a row vectorises: negative
// lobes and overshoot of the sharper kernels never wrap.
std::uint8_t toByte(float v) {
    // The shifts turn the sign into a mask of all ones or all zeros. -20.3 becomes -19 and is
    // masked to 0; 300.2 becomes 300, 255 - 300 is negative, and the low byte ends as 255.
    int i = static_cast<int>(v + 0.5f);
    i &= ~(i >> 31);
    i |= (255 - i) >> 31;
    return static_cast<std::uint8_t>(i & 0xFF);
}

}  // namespace

void Resampler::plan(AxisPlan& p, int srcLength, int dstLength, Kernel kernel) {
    // taps is 0 in a fresh plan, which forces the first calculation.
    if (p.srcLength == srcLength && p.dstLength == dstLength && p.kernel == kernel && p.taps > 0) return;
    p.srcLength = srcLength;
    p.dstLength = dstLength;
    p.kernel = kernel;

    const double scale = static_cast<double>(dstLength) / srcLength;
    // Shrinking widens the kernel over the source so that every source pixel counts.
    const double squeeze = std::min(scale, 1.0);
    // Halving 80 pixels to 40 with Lanczos gives a scale of 0.5 and so a reach of 6 source pixels
    // instead of 3.
    const double support = KernelRadius(kernel) / squeeze;

    std::vector<std::vector<double>> perOutput(static_cast<std::size_t>(dstLength));
    std::vector<int> firsts(static_cast<std::size_t>(dstLength));
    int taps = 1;
    for (int o = 0; o < dstLength; ++o) {
        // Maps pixel centres, not corners: at 80 to 320 the scale is 4 and output 0 lies at 0.5 /
        // 4 - 0.5 = -0.375, left of the first source centre.
        const double centre = (o + 0.5) / scale - 0.5;
        const int lo = static_cast<int>(std::ceil(centre - support));
        const int hi = static_cast<int>(std::floor(centre + support));
        const int first = std::clamp(lo, 0, srcLength - 1);
        const int last = std::clamp(hi, 0, srcLength - 1);
        std::vector<double> w(static_cast<std::size_t>(last - first + 1), 0.0);
        double sum = 0.0;
        // Runs over the unclamped range and folds outside positions onto the edge pixel. For the
        // centre -0.375 with Linear, j = -1 weighs 0.375 and j = 0 weighs 0.625; both land on
        // pixel 0, which gets 1.
        for (int j = lo; j <= hi; ++j) {
            const double k = KernelWeight(kernel, (j - centre) * squeeze);
            w[static_cast<std::size_t>(std::clamp(j, 0, srcLength - 1) - first)] += k;
            sum += k;
        }
        if (sum == 0.0) {  // cannot happen for these kernels; nearest pixel rather than black
            std::fill(w.begin(), w.end(), 0.0);
            w[static_cast<std::size_t>(std::clamp(static_cast<int>(std::lround(centre)), first, last) - first)] = 1.0;
            sum = 1.0;
        }
        // Needed above all when shrinking, where the widened kernel covers more pixels and the raw
        // sum grows beyond 1.
        for (double& x : w) x /= sum;
        taps = std::max(taps, last - first + 1);
        firsts[static_cast<std::size_t>(o)] = first;
        perOutput[static_cast<std::size_t>(o)] = std::move(w);
    }

    p.taps = taps;
    p.first.assign(static_cast<std::size_t>(dstLength), 0);
    p.weights.assign(static_cast<std::size_t>(dstLength) * static_cast<std::size_t>(taps), 0.0f);
    for (int o = 0; o < dstLength; ++o) {
        const auto io = static_cast<std::size_t>(o);
        // Every output reads the same number of pixels; near the far edge the window starts earlier.
        const int first = std::min(firsts[io], srcLength - taps);
        // Zeros fill the slots before the shifted weights. With 80 source pixels and 2 taps, a
        // window starting at 79 is moved to 78 and its weight goes to slot 1. taps cannot exceed
        // srcLength, so the start stays at 0 or above and the inner loops can read all taps
        // without a bounds check.
        const std::size_t offset = static_cast<std::size_t>(firsts[io] - first);
        p.first[io] = first;
        for (std::size_t t = 0; t < perOutput[io].size(); ++t)
            p.weights[io * static_cast<std::size_t>(taps) + offset + t] = static_cast<float>(perOutput[io][t]);
    }
}

QImage Resampler::resample(const QImage& src, QSize size, Kernel kernel) {
    QImage dst;
    resampleInto(src, size, kernel, dst);
    return dst;
}

void Resampler::resampleInto(const QImage& src, QSize size, Kernel kernel, QImage& dst) {
    if (size.isEmpty() || src.isNull()) {
        dst = QImage();
        return;
    }
    const QImage rgb = src.format() == QImage::Format_RGB32 ? src : src.convertToFormat(QImage::Format_RGB32);
    // Old contents of a reused buffer do not matter, as each pixel is written below.
    if (dst.size() != size || dst.format() != QImage::Format_RGB32) dst = QImage(size, QImage::Format_RGB32);

    const int sw = rgb.width(), sh = rgb.height(), dw = size.width(), dh = size.height();
    plan(horizontal_, sw, dw, kernel);
    plan(vertical_, sh, dh, kernel);

    const std::size_t rowFloats = static_cast<std::size_t>(dw) * 3;
    // Sized by the source height, not the output's: 80 x 60 scaled to 400 x 300 needs 60 rows of
    // 1200 floats.
    rows_.resize(rowFloats * static_cast<std::size_t>(sh));
    line_.resize(rowFloats);
    bytes_.resize(rowFloats);

    // Along rows: source height x output width, channels blue, green, red.
    const auto ht = static_cast<std::size_t>(horizontal_.taps);
    for (int y = 0; y < sh; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        float* out = rows_.data() + static_cast<std::size_t>(y) * rowFloats;
        for (std::size_t x = 0; x < static_cast<std::size_t>(dw); ++x) {
            const std::uint32_t* px = in + horizontal_.first[x];
            const float* w = horizontal_.weights.data() + x * ht;
            float b = 0, g = 0, r = 0;
            for (std::size_t t = 0; t < ht; ++t) {
                const std::uint32_t c = px[t];
                b += w[t] * static_cast<float>(c & 0xFFu);
                g += w[t] * static_cast<float>((c >> 8) & 0xFFu);
                r += w[t] * static_cast<float>((c >> 16) & 0xFFu);
            }
            // Kept as unrounded floats, so values below 0 or above 255 still count in the second
            // pass.
            out[3 * x] = b;
            out[3 * x + 1] = g;
            out[3 * x + 2] = r;
        }
    }

    // Along columns: every output row is a weighted sum of whole rows of the first pass.
    const auto vt = static_cast<std::size_t>(vertical_.taps);
    for (int y = 0; y < dh; ++y) {
        const auto iy = static_cast<std::size_t>(y);
        const float* w = vertical_.weights.data() + iy * vt;
        float* __restrict acc = line_.data();
        const float* rows = rows_.data() + static_cast<std::size_t>(vertical_.first[iy]) * rowFloats;
        // The first tap assigns instead of adding, which clears the previous row's sums; it must
        // run even when its weight is 0.
        for (std::size_t k = 0; k < rowFloats; ++k) acc[k] = w[0] * rows[k];
        for (std::size_t t = 1; t < vt; ++t) {
            const float wt = w[t];
            // Skips the padding zeros of windows shorter than taps.
            if (wt == 0.0f) continue;
            const float* __restrict in = rows + t * rowFloats;
            for (std::size_t k = 0; k < rowFloats; ++k) acc[k] += wt * in[k];
        }
        std::uint8_t* __restrict bytes = bytes_.data();
        for (std::size_t k = 0; k < rowFloats; ++k) bytes[k] = toByte(acc[k]);
        auto* out = reinterpret_cast<std::uint32_t*>(dst.scanLine(y));
        for (std::size_t x = 0; x < static_cast<std::size_t>(dw); ++x)
            out[x] = 0xFF000000u | bytes[3 * x] | (std::uint32_t{bytes[3 * x + 1]} << 8) |
                     (std::uint32_t{bytes[3 * x + 2]} << 16);
    }
}

}  // namespace korven::monitors::thermal
