#pragma once
// The AX-S1 monitor's seven traces: infrared, light and sound bytes of the memory image as percent of 255.

#include "monitors/traces/TraceLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korven::monitors::sensors {

inline constexpr std::size_t kAxS1SeriesCount = 7;
inline constexpr std::size_t kAxS1Points = 200;
inline constexpr int kAxS1SampleMs = 10;

struct AxS1Trace {
    SeriesLayout layout;
    std::size_t address;
};

const std::array<AxS1Trace, kAxS1SeriesCount>& axS1Traces();
AxisLayout axS1Axis();

constexpr double axS1Level(std::uint8_t raw) { return raw * 100.0 / 255.0; }

// One sample of every trace, in series order; `image` holds at least the AX-S1's 50 bytes.
std::array<double, kAxS1SeriesCount> axS1Sample(std::span<const std::uint8_t> image);

}  // namespace korven::monitors::sensors
