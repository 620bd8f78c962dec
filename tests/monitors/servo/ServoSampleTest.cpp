// The servo monitor's chart values per group, in percent of their ranges.
#include "monitors/servo/ServoSample.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korven::monitors::servo::test {
namespace {

// Builds a register image by chained calls, so a table row can state its registers in one
// expression. Registers that a row leaves out are expected to read as 0.
class Image {
public:
    Image& u16(std::size_t a, std::uint16_t v) {
        m[a] = static_cast<std::uint8_t>(v & 0xFF);
        m[a + 1] = static_cast<std::uint8_t>(v >> 8);
        return *this;
    }
    // Copies the bytes instead of writing through an integer pointer, because addresses such as
    // 611 and 615 are not multiples of four.
    Image& s32(std::size_t a, std::int32_t v) {
        std::memcpy(&m.bytes[a], &v, sizeof v);
        return *this;
    }
    TDXAXRXMemoryMap m;
};

// The three maxima differ, so a value scaled by the wrong limit gives a wrong percentage: 500 is
// 50 percent as a position but 100 percent as a speed.
const JogLimits kLimits{1000, 0, 500, -500, 2000, -2000};

TEST(ServoSample, ValuesByGroup) {
    struct Case {
        const char* name;
        ServoGroup group;
        TDXCtrlMode mode;
        Image image;
        ServoSample expected;
    };
    // Some scales do not come from kLimits. Multi-turn positions are taken over 28672, so -14336
    // gives -50. Currents are measured from a midpoint: at register 68, (3072 - 2048) / 2048 gives
    // 50, and at 56, (256 - 512) / 512 gives -50. A load of 200 plots as 20, yet 1023 plots as 100
    // and not 102.3.
    const Case cases[] = {
        {"AX-12 joint", ServoGroup::Protocol1, mdJoint,
         Image().u16(30, 500).u16(36, 250).u16(32, 1024 + 100).u16(38, 50).u16(40, 1024 + 200),
         {50, 25, -20, 10, 0, -20, 0}},
        {"MX-28 multi-turn", ServoGroup::MultiTurn, mdMultiTurn,
         Image().u16(30, static_cast<std::uint16_t>(-14336)).u16(36, 7168).u16(40, 1023).u16(68, 3072),
         {-50, 25, 0, 0, 0, 100, 50}},
        {"MX-28 joint", ServoGroup::MultiTurn, mdJoint, Image().u16(30, 500).u16(68, 1024),
         {50, 0, 0, 0, 0, 0, -50}},
        {"EX-106+", ServoGroup::EX106, mdJoint, Image().u16(30, 100).u16(40, 1024 + 1023).u16(56, 256),
         {10, 0, 0, 0, 0, -100, -50}},
        {"0.1-degree", ServoGroup::TenthDegree, mdJoint,
         Image().u16(34, 250).u16(40, 750).u16(42, static_cast<std::uint16_t>(-250)).u16(44, 500),
         {25, 75, 0, -50, 0, 50, 0}},
        {"XL-320", ServoGroup::XL320, mdWheel, Image().u16(30, 1000).u16(37, 10).u16(32, 1024 + 250).u16(39, 500).u16(41, 1023),
         {100, 1, -50, 100, 0, 100, 0}},
        {"PRO", ServoGroup::Pro, mdTorque,
         Image().s32(596, -1000).s32(611, 500).s32(600, 250).s32(615, -500).u16(604, 1000).u16(621, static_cast<std::uint16_t>(-500)),
         {-100, 50, 50, -100, 50, 0, -25}},
        {"not a servo", ServoGroup::None, mdJoint, Image().u16(30, 500), {}},
    };
    // The percentages come from floating-point arithmetic, so they are compared within a few units
    // in the last place; the name identifies the failing row.
    for (const Case& c : cases) {
        const ServoSample s = ServoSampleOf(c.group, c.mode, c.image.m, kLimits);
        EXPECT_DOUBLE_EQ(s.goalPosition, c.expected.goalPosition) << c.name;
        EXPECT_DOUBLE_EQ(s.presentPosition, c.expected.presentPosition) << c.name;
        EXPECT_DOUBLE_EQ(s.goalSpeed, c.expected.goalSpeed) << c.name;
        EXPECT_DOUBLE_EQ(s.presentSpeed, c.expected.presentSpeed) << c.name;
        EXPECT_DOUBLE_EQ(s.goalTorque, c.expected.goalTorque) << c.name;
        EXPECT_DOUBLE_EQ(s.presentLoad, c.expected.presentLoad) << c.name;
        EXPECT_DOUBLE_EQ(s.presentCurrent, c.expected.presentCurrent) << c.name;
    }
}

// With all limits at 0, a plain division of these nonzero registers would give infinity. Since no
// register read here holds 0, a result of 0 can only come from the handling of the limit.
TEST(ServoSample, ZeroDivisorLimitPlotsZero) {
    const ServoSample s = ServoSampleOf(ServoGroup::Pro, mdJoint,
                                        Image().s32(596, 1000).s32(600, 5).u16(604, 9).u16(621, 9).m, JogLimits{});
    EXPECT_EQ(s.goalPosition, 0.0);
    EXPECT_EQ(s.goalSpeed, 0.0);
    EXPECT_EQ(s.goalTorque, 0.0);
    EXPECT_EQ(s.presentCurrent, 0.0);
}

TEST(ServoSample, FirstSeriesFollowsTheMode) {
    // Each field holds a different number, so the returned value shows which field was picked: 3
    // is the goal speed, 5 the goal torque.
    const ServoSample s{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(GoalSeriesValue(mdJoint, s), 1.0);
    EXPECT_EQ(GoalSeriesValue(mdMultiTurn, s), 1.0);
    EXPECT_EQ(GoalSeriesValue(mdWheel, s), 3.0);
    EXPECT_EQ(GoalSeriesValue(mdTorque, s), 5.0);
    EXPECT_EQ(GoalSeriesValue(mdnone, s), std::nullopt);
    EXPECT_EQ(GoalSeriesValue(mdExPosition, s), std::nullopt);
}

}  // namespace
}  // namespace korven::monitors::servo::test
