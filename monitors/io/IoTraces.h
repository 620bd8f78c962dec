#pragma once
// The IO module monitor's 36 traces: the twelve analogue inputs as percent of full scale, then each
// digital input and output line as a two-level trace in a band of its own (inputs in the upper half of
// the 0..100 chart, outputs in the lower half; a line sits at 10 % of its band when off, 90 % when on,
// so that neighbouring lines never touch).

#include "monitors/traces/TraceLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korven::monitors::io {

inline constexpr std::size_t kLines = 12;
inline constexpr std::size_t kIoSeriesCount = 3 * kLines;
inline constexpr std::size_t kFirstDin = kLines;
inline constexpr std::size_t kFirstDout = 2 * kLines;
inline constexpr std::size_t kIoPoints = 400;
inline constexpr unsigned kIoRepaintEvery = 10;
inline constexpr int kIoSampleMs = 5;

inline constexpr std::size_t kOutAddress = 52;
inline constexpr std::size_t kInAddress = 54;
inline constexpr std::size_t kAdvAddress = 56;
inline constexpr double kAdvFullScale = 4095;

inline constexpr std::string_view kAdvGroup = "ADV";
inline constexpr std::string_view kDinGroup = "DIN";
inline constexpr std::string_view kDoutGroup = "DOUT";

const std::array<SeriesLayout, kIoSeriesCount>& ioSeriesLayouts();
AxisLayout ioAxis();

constexpr double advLevel(std::uint16_t raw) { return raw * 100.0 / kAdvFullScale; }

constexpr double bandLevel(double bandBottom, std::size_t line, bool on) {
    return bandBottom + (static_cast<double>(line) + (on ? 0.9 : 0.1)) * 50.0 / static_cast<double>(kLines);
}
constexpr double dinLevel(std::size_t line, bool on) { return bandLevel(50, line, on); }
constexpr double doutLevel(std::size_t line, bool on) { return bandLevel(0, line, on); }

struct IoSample {
    std::uint16_t din = 0;
    std::uint16_t dout = 0;
    std::array<double, kIoSeriesCount> values{};
};

// One sample of every trace, in series order; `image` holds at least the IOBOX2's 80 bytes.
IoSample ioSample(std::span<const std::uint8_t> image);

}  // namespace korven::monitors::io
