/*
 * Gives the distance trace its look and axis, and reads the plotted value from the memory image.
 */
#include "SonarTraces.h"

#include "monitors/traces/ImageWord.h"

namespace korven::monitors::sensors {

SeriesLayout sonarDistanceLayout() { return {"Distance", clRed, true, {}}; }

AxisLayout sonarAxis() { return {0, 1000, 90}; }

double sonarSample(std::span<const std::uint8_t> image) { return imageWord(image, kDistanceAddress); }

}  // namespace korven::monitors::sensors
