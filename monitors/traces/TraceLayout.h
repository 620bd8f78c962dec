#pragma once
// How a monitor chart looks, described without widgets: the fixed left axis and each series' title,
// colour and legend group, so that the windows only copy these tables into their charts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korven::monitors {

// A colour as the system stores it: 0x00BBGGRR.
using TColor = std::uint32_t;

inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

constexpr Rgb rgbOf(TColor c) {
    return {static_cast<std::uint8_t>(c & 0xFFU), static_cast<std::uint8_t>((c >> 8) & 0xFFU),
            static_cast<std::uint8_t>((c >> 16) & 0xFFU)};
}

// The chart's left axis: fixed range, labels without decimals, turned by `labelAngle` degrees.
struct AxisLayout {
    double min = 0;
    double max = 100;
    int labelAngle = 0;
};

struct SeriesLayout {
    std::string_view title;
    std::optional<TColor> colour;   // none: the chart's own choice
    bool pointers = false;          // a marker at every point, in `colour`
    std::string_view group;         // legend group that hides or shows as a whole; empty: none
};

}  // namespace korven::monitors
