#pragma once
// The SONAR3 detect-level slider: a vertical bar of positions 0..1023 whose top (position 0) stands for
// 1023 and whose bottom for 0. The device accepts up to 4095, the bar reaches only 0..1023.

#include <cstdint>

namespace korven::monitors::sensors {

inline constexpr std::uint16_t kDetectLevelAddress = 36;
inline constexpr int kSliderMaxPosition = 1023;
// Before any seed the bar rests at its bottom.
inline constexpr int kSliderInitialPosition = 1023;

constexpr int clampedSliderPosition(int position) {
    return position < 0 ? 0 : position > kSliderMaxPosition ? kSliderMaxPosition : position;
}

// The position a detect level read from the device puts the bar at; levels above 1023 land at the top.
constexpr int sliderPositionForLevel(std::uint16_t level) {
    return clampedSliderPosition(kSliderMaxPosition - static_cast<int>(level));
}

// The detect level the bar stands for at `position`.
constexpr std::uint16_t detectLevelAt(int position) {
    return static_cast<std::uint16_t>(kSliderMaxPosition - clampedSliderPosition(position));
}

}  // namespace korven::monitors::sensors
