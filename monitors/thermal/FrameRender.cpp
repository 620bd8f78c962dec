/*
 * Turns raw frame values into opaque palette colours, using a value range that WidenRange grows to
 * cover the frames it is given.
 */
#include "monitors/thermal/FrameRender.h"

#include <algorithm>

namespace korven::monitors::thermal {

void WidenRange(ValueRange& range, const ImageArray& image) {
    const auto [lo, hi] = std::minmax_element(image.begin(), image.end());
    // The limits only move outward, so repeated calls gather the extremes of several frames.
    range.maxval = std::max<std::int32_t>(range.maxval, *hi);
    range.minval = std::min<std::int32_t>(range.minval, *lo);
}

std::int32_t PaletteIndex(std::int32_t n, const ValueRange& range) {
    const std::int32_t width = range.maxval - range.minval;
    if (width == 0) return n < range.minval ? 0 : n > range.maxval ? 255 : 128;
    const std::int32_t c = ((n - range.minval) * 256) / width;
    // With a range of 1000..1100, 1050 gives 12800 / 100 = 128, while 1100 gives 256, which the
    // clamp brings down to 255.
    return std::clamp<std::int32_t>(c, 0, 255);
}

void RenderFrame(const ImageArray& image, const ValueRange& range, const PaletteColours& palette,
                 std::span<std::uint32_t, kFramePixels> out) {
    for (std::size_t i = 0; i < image.size(); ++i)
        out[i] = 0xFF000000u | palette[static_cast<std::size_t>(PaletteIndex(image[i], range))];
}

}  // namespace korven::monitors::thermal
