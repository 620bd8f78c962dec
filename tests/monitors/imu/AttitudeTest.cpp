/*
 * Checks the way from a module's memory image to the turn of the drawn box. A case is written into
 * an image at the addresses of a layout, readAttitude takes it out again, and sceneTurn gives
 * degrees about the scene's axes. The angle helpers are also tested alone where they are delicate:
 * on the axes, at the pole and on an image that is too short.
 */
#include "monitors/imu/Attitude.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace korven::monitors::imu::test {
namespace {

struct Case {
    const char* name;
    std::uint8_t mode;
    std::array<float, 4> slots;  // QX, QY, QZ, QW
    SceneTurn expected;          // degrees about X, Y, Z
    float tolerance;
};

// Defined before kCases, which reads it: objects in one source file are initialised in the order
// they are written.
const float kHalfRoot = static_cast<float>(std::sqrt(0.5));

// Mode 0 reads the slots as a quaternion; 1 and 7 read the first three as radians. There X comes
// from the third slot (0.3 rad = 17.19 degrees), Y from the first and Z from the second, both
// negated. The quarter turn gets a wider tolerance because near 90 degrees the arcsine magnifies
// float rounding.
const Case kCases[] = {
    {"identity quaternion", 0, {0, 0, 0, 1}, {0, 0, 0}, 1e-4F},
    {"quarter turn about the module's Z", 0, {0, 0, kHalfRoot, kHalfRoot}, {0, -90, 0}, 0.05F},
    {"heading/pitch/roll", 1, {0.1F, 0.2F, 0.3F, 0}, {17.19F, -5.73F, -11.46F}, 0.005F},
    {"heading/pitch/roll ignores the fourth slot", 7, {0.1F, 0.2F, 0.3F, 9}, {17.19F, -5.73F, -11.46F}, 0.005F},
};

// Writes the float lowest byte first by shifting its bits, so the image is the same whatever the
// byte order of the host.
void putFloat(std::vector<std::uint8_t>& image, std::size_t address, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) image[address + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::vector<std::uint8_t> imageWith(const ImuLayout& layout, const Case& c) {
    std::vector<std::uint8_t> image(64, 0xEE);  // every other byte set, so a wrong address shows
    image[layout.outputMode] = c.mode;
    putFloat(image, layout.qx, c.slots[0]);
    putFloat(image, layout.qy, c.slots[1]);
    putFloat(image, layout.qz, c.slots[2]);
    putFloat(image, layout.qw, c.slots[3]);
    return image;
}

TEST(Attitude, ImageToSceneTurnForBothModules) {
    for (const ImuLayout& layout : {kNavcubeLayout, kNavcube2Layout}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(layout.qx);
            const SceneTurn t = sceneTurn(readAttitude(imageWith(layout, c), layout));
            EXPECT_NEAR(t.x, c.expected.x, c.tolerance);
            EXPECT_NEAR(t.y, c.expected.y, c.tolerance);
            EXPECT_NEAR(t.z, c.expected.z, c.tolerance);
        }
    }
}

TEST(Attitude, LayoutsOfTheTwoModules) {
    EXPECT_EQ(layoutOfModel(20532)->qx, 16U);
    EXPECT_EQ(layoutOfModel(20533)->outputMode, 11U);
    EXPECT_FALSE(layoutOfModel(20531).has_value());
    EXPECT_EQ(layoutOfGeneration(1).outputMode, 7U);
    EXPECT_EQ(layoutOfGeneration(3).qw, 32U);
}

// A negative denominator adds pi to the plain arctangent, so at2(-1, -1) is 5 * pi / 4, where
// atan2 would give -3 * pi / 4.
TEST(Attitude, At2UnfoldsBySignOfDenominator) {
    const double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(at2(1, 1), pi / 4);
    EXPECT_DOUBLE_EQ(at2(1, -1), -pi / 4 + pi);
    EXPECT_DOUBLE_EQ(at2(-1, -1), pi / 4 + pi);
    // Not the usual atan2 on the axis: sin(p) scaled, so p = 1 gives sin(1) * pi / 2.
    EXPECT_DOUBLE_EQ(at2(1, 0), std::sin(1.0) * pi / 2);
    EXPECT_DOUBLE_EQ(at2(0, 0), 0);
}

TEST(Attitude, SineJustPastOneStaysANumber) {
    // 2 * (x*y + z*w) = 1.0000004: rounding past the pole.
    const AttitudeAngles a = anglesFromQuaternion(0.5000001, 0.5000001, 0.5000001, 0.5000001);
    // The arcsine of a number above 1 is NaN, so the sine has to be held to the range -1 to 1
    // first.
    EXPECT_DOUBLE_EQ(a.a2, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(anglesFromQuaternion(-0.5000001, 0.5000001, -0.5000001, 0.5000001).a2, -std::numbers::pi / 2);
}

// With generation 3 the last float starts at byte 32 and needs 36 bytes, so 32 are too few; the
// first layout just needs to fit within them.
TEST(Attitude, ShortImageIsRefused) {
    const std::vector<std::uint8_t> image(32);
    EXPECT_THROW(readAttitude(image, kNavcube2Layout), std::out_of_range);
    EXPECT_NO_THROW(readAttitude(image, kNavcubeLayout));
}

}  // namespace
}  // namespace korven::monitors::imu::test
