#pragma once
// The SONAR3 monitor's one trace, the distance word of the memory image plotted unscaled.

#include "monitors/traces/TraceLayout.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace korven::monitors::sensors {

inline constexpr std::size_t kSonarPoints = 200;
inline constexpr int kSonarSampleMs = 10;
inline constexpr std::size_t kDistanceAddress = 42;

SeriesLayout sonarDistanceLayout();
// Distances above the axis top are drawn outside the plot and so clipped from view.
AxisLayout sonarAxis();

double sonarSample(std::span<const std::uint8_t> image);

}  // namespace korven::monitors::sensors
