#pragma once
// The picture options of the thermal snapshot: palette, resampler, output size and a fixed value range.

#include "monitors/thermal/FrameRender.h"
#include "monitors/thermal/Kernels.h"

#include <optional>
#include <string_view>

namespace korven::cli {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// A palette by its name in the viewer (letters in any case) or its position 0..25.
std::optional<int> ParsePaletteChoice(std::string_view text);
// A resampler by name ("Box" .. "Mitchell", any case) or its position 0..4.
std::optional<monitors::thermal::Kernel> ParseResamplerChoice(std::string_view text);
// "WxH", each 1..8192.
std::optional<PictureSize> ParsePictureSize(std::string_view text);
// "MIN:MAX", each 0..65535; MIN above MAX (an inverted range) and MIN equal to MAX are taken as given.
std::optional<monitors::thermal::ValueRange> ParseValueRange(std::string_view text);

}  // namespace korven::cli
