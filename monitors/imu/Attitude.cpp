/*
 * Turns the bytes of a module's memory image into box turns in two stages. readAttitude picks the
 * slots by layout and, depending on the mode byte, reorders three ready angles or converts a
 * quaternion; both paths give radians. sceneTurn then changes to degrees and flips two signs.
 * Nothing here keeps state between calls.
 */
#include "Attitude.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace korven::monitors::imu {
namespace {

// Joins the bytes low first, so the host's byte order does not matter: 00 00 80 3F becomes
// 0x3F800000, which is 1.0. It checks no bounds; readAttitude does that beforehand.
double floatAt(std::span<const std::uint8_t> image, std::size_t address) {
    const std::uint32_t bits = static_cast<std::uint32_t>(image[address]) |
                               static_cast<std::uint32_t>(image[address + 1]) << 8 |
                               static_cast<std::uint32_t>(image[address + 2]) << 16 |
                               static_cast<std::uint32_t>(image[address + 3]) << 24;
    return static_cast<double>(std::bit_cast<float>(bits));
}

float degrees(double radians) { return static_cast<float>(radians * 180.0 / std::numbers::pi); }

}  // namespace

std::optional<ImuLayout> layoutOfModel(std::uint16_t model) {
    if (model == 20532) return kNavcubeLayout;
    if (model == 20533) return kNavcube2Layout;
    return std::nullopt;
}

ImuLayout layoutOfGeneration(int generation) { return generation == 1 ? kNavcubeLayout : kNavcube2Layout; }

double at2(double p, double q) {
    if (q > 0) return std::atan(p / q);
    // The result runs from -pi/2 up to 3*pi/2, unlike std::atan2: p = q = -1 gives 5*pi/4 instead
    // of -3*pi/4, the same direction.
    if (q < 0) return std::atan(p / q) + std::numbers::pi;
    return std::sin(p) * std::numbers::pi / 2;
}

AttitudeAngles anglesFromQuaternion(double x, double y, double z, double w) {
    // Rounding of a unit quaternion can push the sine a hair past 1; arcsin would then yield NaN.
    const double sine = std::clamp(2 * (x * y + z * w), -1.0, 1.0);
    return {at2(2 * (y * w - x * z), 1 - 2 * (y * y + z * z)), std::asin(sine),
            at2(2 * (x * w - y * z), 1 - 2 * (x * x + z * z))};
}

AttitudeAngles anglesFromHpr(double x, double y, double z) { return {z, x, y}; }

AttitudeAngles readAttitude(std::span<const std::uint8_t> image, const ImuLayout& layout) {
    // qw is the highest slot in both layouts, so its end covers the other three: 32 bytes for
    // kNavcubeLayout, 36 for kNavcube2Layout. The length is required in angle mode too, although
    // qw is not read there.
    if (image.size() < layout.qw + 4 || image.size() <= layout.outputMode)
        throw std::out_of_range("memory image too short for the attitude");
    const double x = floatAt(image, layout.qx);
    const double y = floatAt(image, layout.qy);
    const double z = floatAt(image, layout.qz);
    if (image[layout.outputMode] != 0) return anglesFromHpr(x, y, z);
    return anglesFromQuaternion(x, y, z, floatAt(image, layout.qw));
}

SceneTurn sceneTurn(const AttitudeAngles& angles) {
    return {degrees(angles.a1), -degrees(angles.a2), -degrees(angles.a3)};
}

}  // namespace korven::monitors::imu
