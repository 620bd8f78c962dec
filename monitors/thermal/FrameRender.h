#pragma once
// The false-colour render of a frame: each raw value placed on the palette by the viewer's range.

#include "monitors/thermal/Palettes.h"
#include "monitors/thermal/ThermalFrame.h"

#include <cstdint>
#include <span>

namespace korven::monitors::thermal {

// The value range mapped onto the palette. The start values are inverted on purpose: until a frame
// widens it, the coldest value maps to the hottest colour and back.
struct ValueRange {
    std::int32_t minval = 65535;
    std::int32_t maxval = 0;

    bool operator==(const ValueRange&) const = default;
};

// Widens `range` to hold every pixel of `image`.
void WidenRange(ValueRange& range, const ImageArray& image);

// The palette index of value n: ((n - minval) * 256) / (maxval - minval) in 32-bit integer division
// that truncates toward zero, clamped to 0..255.
// An empty range (maxval == minval) cannot be divided by; there a value below it maps to 0, above it to
// 255, and on it to the middle entry 128: the formula's limit as the range closes around that value,
// so a uniform picture shows the palette's middle instead of an end.
std::int32_t PaletteIndex(std::int32_t n, const ValueRange& range);

// Renders `image` through `palette` into 4800 pixels 0xFFRRGGBB (row-major; the top byte is opaque so
// the result is a valid RGB32 picture).
void RenderFrame(const ImageArray& image, const ValueRange& range, const PaletteColours& palette,
                 std::span<std::uint32_t, kFramePixels> out);

}  // namespace korven::monitors::thermal
