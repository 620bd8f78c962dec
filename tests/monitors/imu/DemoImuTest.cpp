// The demo bus's NAVCUBE and NAVCUBE2 read through the viewer's math: both output modes turn the box the
// same way, and the attitude moves slowly enough to follow by eye.

#include "monitors/imu/Attitude.h"
#include "vbus/devices/DemoSet.h"
#include "vbus/devices/SimDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace korven::monitors::imu::test {
namespace {

SceneTurn turnOf(const vbus::SimDevice& d, const ImuLayout& layout) {
    return sceneTurn(readAttitude(d.memory().all(), layout));
}

// The slots hold new numbers only after a tick. One of zero length rewrites them without moving
// the attitude on, so both modes can be compared at the same instant.
void setMode(vbus::SimDevice& d, const ImuLayout& layout, std::uint8_t mode) {
    const std::uint8_t byte[1] = {mode};
    d.write(static_cast<int>(layout.outputMode), byte);
    d.tick(0.0);  // the same moment, reported in the new mode
}

// remainder brings the difference into -180 to 180, so 179.99 and -179.99 count as 0.02 degrees
// apart, not 359.98.
double angleDifference(float a, float b) { return std::fabs(std::remainder(double{a} - double{b}, 360.0)); }

// The angle of the turn between two unit quaternions, in degrees.
double degreesBetween(const vbus::DeviceMemory& m, const ImuLayout& l, const std::array<float, 4>& before) {
    // The dot product of two unit quaternions is the cosine of half the angle between them: 0.9659
    // gives 2 * 15 = 30 degrees. Its sign is dropped because q and -q are the same turn, and the
    // cap at 1 keeps rounding from making acos return NaN.
    double dot = 0;
    const std::array<std::size_t, 4> slots{l.qx, l.qy, l.qz, l.qw};
    for (std::size_t i = 0; i < 4; ++i)
        dot += double{before[i]} * double{m.f32(static_cast<int>(slots[i]))};
    return 2 * std::acos(std::min(1.0, std::fabs(dot))) * 180 / std::numbers::pi;
}

TEST(DemoImu, BothModesTurnTheBoxAlikeAndSlowly) {
    int imus = 0;
    for (const vbus::DeviceEntry& entry : vbus::DemoDevices()) {
        const auto layout = layoutOfModel(entry.model);
        // Devices other than the two IMU models have no layout and are passed over.
        if (!layout) continue;
        ++imus;
        SCOPED_TRACE(entry.model);
        vbus::SimDevice imu(entry);
        const vbus::DeviceMemory& m = imu.memory();
        EXPECT_EQ(entry.generation, entry.model == 20532 ? 1 : 3);
        EXPECT_EQ(layoutOfGeneration(entry.generation).qx, layout->qx);
        for (int second = 0; second < 20; ++second) {
            const std::array<float, 4> before{m.f32(static_cast<int>(layout->qx)), m.f32(static_cast<int>(layout->qy)),
                                              m.f32(static_cast<int>(layout->qz)), m.f32(static_cast<int>(layout->qw))};
            // Twenty ticks of 0.05 s make one simulated second, so the bounds below are degrees
            // per second.
            for (int tick = 0; tick < 20; ++tick) imu.tick(0.05);
            // The first second is left out because its starting quaternion is read before the
            // device has ticked at all.
            if (second > 0) {
                const double turned = degreesBetween(m, *layout, before);
                EXPECT_GT(turned, 5.0) << "second " << second;
                EXPECT_LT(turned, 60.0) << "second " << second;
            }
            const SceneTurn quaternion = turnOf(imu, *layout);
            setMode(imu, *layout, 1);
            const SceneTurn hpr = turnOf(imu, *layout);
            // Back to quaternion output before the next round, since both the saved slots and
            // degreesBetween take the four floats as a quaternion.
            setMode(imu, *layout, 0);
            EXPECT_LT(angleDifference(quaternion.x, hpr.x), 0.01) << "second " << second;
            EXPECT_LT(angleDifference(quaternion.y, hpr.y), 0.01) << "second " << second;
            EXPECT_LT(angleDifference(quaternion.z, hpr.z), 0.01) << "second " << second;
        }
    }
    // Without this count the test would pass even if the demo set held no IMU.
    EXPECT_EQ(imus, 2);
}

}  // namespace
}  // namespace korven::monitors::imu::test
