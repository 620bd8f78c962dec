#pragma once
// The attitude an IMU module reports, taken out of the memory image and turned into the three scene
// angles that orient the viewer's box.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korven::monitors::imu {

// Where a module keeps its output mode and the four attitude slots.
struct ImuLayout {
    std::size_t outputMode;  // 0 quaternion, anything else heading/pitch/roll in radians
    std::size_t qx, qy, qz, qw;
};

inline constexpr ImuLayout kNavcubeLayout{7, 16, 20, 24, 28};
inline constexpr ImuLayout kNavcube2Layout{11, 20, 24, 28, 32};

// The layout of an IMU model number (20532 NAVCUBE, 20533 NAVCUBE2); none for any other model.
std::optional<ImuLayout> layoutOfModel(std::uint16_t model);
// The layout of the IMU of a generation: the NAVCUBE on generation 1, the NAVCUBE2 otherwise.
ImuLayout layoutOfGeneration(int generation);

// Radians.
struct AttitudeAngles {
    double a1 = 0, a2 = 0, a3 = 0;
};

// Scene turns in degrees about X, Y and Z.
struct SceneTurn {
    float x = 0, y = 0, z = 0;
};

// arctan(p/q) unfolded by the sign of q; on q == 0 it yields sin(p)*pi/2.
double at2(double p, double q);

AttitudeAngles anglesFromQuaternion(double x, double y, double z, double w);
// In heading/pitch/roll mode the slots carry angles: a1 = z, a2 = x, a3 = y.
AttitudeAngles anglesFromHpr(double x, double y, double z);

// Reads the slots (little-endian floats) and the mode byte; the image must reach past the last slot.
AttitudeAngles readAttitude(std::span<const std::uint8_t> image, const ImuLayout& layout);

// a1, -a2, -a3 in degrees.
SceneTurn sceneTurn(const AttitudeAngles& angles);

}  // namespace korven::monitors::imu
