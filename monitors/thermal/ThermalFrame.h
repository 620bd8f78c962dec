#pragma once
// One frame of the THERMCAM as it stands in the device's memory image: the two temperatures and the
// 80 x 60 raw pixel words.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korven::monitors::thermal {

constexpr int kFrameWidth = 80;
constexpr int kFrameHeight = 60;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;

// Byte addresses in the camera's control table.
constexpr std::size_t kAuxAddress = 20;
constexpr std::size_t kFpaAddress = 22;
constexpr std::size_t kImageAddress = 24;
constexpr std::size_t kImageEnd = kImageAddress + 2 * kFramePixels;

using ImageArray = std::array<std::uint16_t, kFramePixels>;

struct ThermalFrame {
    double auxtemp = 0;  // degrees C
    double fpatemp = 0;
    ImageArray image{};  // row-major, 80 pixels per row
};

// Reads the frame out of a memory image (unsigned little-endian words; temperatures in 0.01 degree C).
// Bytes beyond the end of `memory` read as 0.
ThermalFrame ReadThermalFrame(std::span<const std::uint8_t> memory);
// The same into an existing frame, without a second copy of the image.
void ReadThermalFrame(std::span<const std::uint8_t> memory, ThermalFrame& into);

}  // namespace korven::monitors::thermal
