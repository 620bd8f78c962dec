// The servo monitor's rules for the Protocol 2.0 servos: one model of each layout family, the registers
// its traces and its jog use, the jog target of each operating mode and the limits the device holds.
#include "catalogue/selection/Selection.h"
#include "monitors/servo/Protocol2Servo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korven::monitors::servo::test {
namespace {

using W = GoalRegister::Width;

// Where a model keeps what the monitor shows; written out here, not looked up.
struct Layout {
    const char* name;
    std::uint16_t model;
    int goalPosition, goalVelocity, presentPosition, presentVelocity;
    int loadOrCurrent;  // Present Load or Present Current
    bool load;          // true: Present Load
    int presentPwm;
};
const Layout kLayouts[] = {
    {"XL430-W250", 1060, 116, 104, 132, 128, 126, true, 124},   // x430 without current sensing
    {"XM430-W350", 1020, 116, 104, 132, 128, 126, false, 124},  // x430 with current sensing
    {"XM540-W150", 1130, 116, 104, 132, 128, 126, false, 124},
    {"XW430-T333", 1270, 116, 104, 132, 128, 126, false, 124},
    {"XL330-M288", 1200, 116, 104, 132, 128, 126, false, 124},
    {"MX-28(2.0)", 30, 116, 104, 132, 128, 126, true, 124},
    {"MX-64(2.0)", 311, 116, 104, 132, 128, 126, false, 124},
    {"H54P-100-S500-R", 2010, 564, 552, 580, 576, 574, false, 572},
};

class Image {
public:
    Image& put(int address, int size, std::int32_t v) {
        std::memcpy(&m.bytes[static_cast<std::size_t>(address)], &v, static_cast<std::size_t>(size));
        return *this;
    }
    Image& mode(int operatingMode) { return put(11, 1, operatingMode); }
    TDXAXRXMemoryMap m;
};

const ServoModel& facts(std::uint16_t model) {
    const ServoModel* m = Protocol2ModelOf(3, model);
    EXPECT_NE(m, nullptr) << model;
    return *m;
}

TEST(Protocol2Servo, GroupIsTheGenerationThreeModelsOfTheFacts) {
    for (const Layout& l : kLayouts) EXPECT_EQ(ServoGroupOf(3, l.model), ServoGroup::Protocol2) << l.name;
    EXPECT_EQ(ServoGroupOf(1, 1020), ServoGroup::None);
    EXPECT_EQ(ServoGroupOf(1, 30), ServoGroup::None);  // the facts speak of generation 3 only
    EXPECT_EQ(ServoGroupOf(3, 35072), ServoGroup::Pro);
    EXPECT_EQ(Protocol2ModelOf(3, 35072), nullptr);
    EXPECT_EQ(Protocol2ModelOf(1, 1020), nullptr);
}

// Position modes jog Goal Position, velocity mode Goal Velocity; current and PWM modes nothing.
TEST(Protocol2Servo, OperatingModeDecidesTheJogTarget) {
    struct Case {
        int operatingMode;
        TDXCtrlMode mode;
    };
    const Case cases[] = {{0, mdnone}, {1, mdWheel}, {2, mdnone}, {3, mdJoint}, {4, mdJoint}, {5, mdJoint}, {16, mdnone}};
    for (const Layout& l : kLayouts) {
        const ServoModel& m = facts(l.model);
        for (const Case& c : cases) {
            const TDXCtrlMode mode = Protocol2Mode(m, Image().mode(c.operatingMode).m);
            EXPECT_EQ(mode, c.mode) << l.name << " mode " << c.operatingMode;
            const auto reg = JogGoalRegister(mode, ServoGroup::Protocol2, l.model);
            if (c.mode == mdJoint)
                EXPECT_EQ(reg, (GoalRegister{W::Block4, static_cast<std::uint16_t>(l.goalPosition)})) << l.name;
            else if (c.mode == mdWheel)
                EXPECT_EQ(reg, (GoalRegister{W::Block4, static_cast<std::uint16_t>(l.goalVelocity)})) << l.name;
            else
                EXPECT_FALSE(reg.has_value()) << l.name << " mode " << c.operatingMode;
        }
        EXPECT_FALSE(Protocol2GoalRegister(m, mdTorque).has_value()) << l.name;
    }
}

// Each trace reads its own register: distinct values everywhere, each percentage traced back.
TEST(Protocol2Servo, TracesReadTheModelsRegisters) {
    const JogLimits lim{4000, 0, 200, -200, 1000, -1000};
    for (const Layout& l : kLayouts) {
        const ServoModel& m = facts(l.model);
        const ServoItem* pwmLimit = m.find("PWM Limit");
        ASSERT_NE(pwmLimit, nullptr);
        Image img;
        img.mode(3)
            .put(l.goalPosition, 4, -2000)
            .put(l.presentPosition, 4, 1000)
            .put(l.goalVelocity, 4, -50)
            .put(l.presentVelocity, 4, 100)
            .put(l.loadOrCurrent, 2, -250)
            .put(l.presentPwm, 2, -400)
            .put(pwmLimit->address, 2, 800);
        const ServoSample s = Protocol2SampleOf(m, mdJoint, img.m, lim);
        EXPECT_DOUBLE_EQ(s.goalPosition, -50) << l.name;
        EXPECT_DOUBLE_EQ(s.presentPosition, 25) << l.name;
        EXPECT_DOUBLE_EQ(s.goalSpeed, -25) << l.name;
        EXPECT_DOUBLE_EQ(s.presentSpeed, 50) << l.name;
        EXPECT_DOUBLE_EQ(s.presentLoad, l.load ? -25.0 : 0.0) << l.name;  // 0.1 % units
        EXPECT_DOUBLE_EQ(s.presentCurrent, l.load ? 0.0 : -25.0) << l.name;
        EXPECT_DOUBLE_EQ(s.presentPwm, -50) << l.name;
        EXPECT_DOUBLE_EQ(*GoalSeriesValue(mdJoint, s), -50) << l.name;
        EXPECT_DOUBLE_EQ(*GoalSeriesValue(mdWheel, s), -25) << l.name;
    }
}

// Position mode keeps the jog within the device's position limits; the multi-turn modes within the goal
// row's range; speeds within the Velocity Limit; the current trace against the Current Limit.
TEST(Protocol2Servo, JogLimitsFromTheDeviceAndTheTable) {
    for (const std::uint16_t model : {std::uint16_t{1020}, std::uint16_t{2010}, std::uint16_t{1060}}) {
        const ServoModel& m = facts(model);
        const WorkingTable table = SelectControlTable(3, model, false);
        const ServoItem* goal = m.find("Goal Position");
        const ServoItem* current = m.find("Current Limit");
        Image img;
        img.put(m.find("Min Position Limit")->address, 4, 500)
            .put(m.find("Max Position Limit")->address, 4, 3000)
            .put(m.find("Velocity Limit")->address, 4, 300);
        if (current != nullptr) img.put(current->address, 2, 900);

        const JogLimits position = Protocol2JogLimits(m, img.mode(3).m, table);
        EXPECT_EQ(position.PosMin, 500) << m.name;
        EXPECT_EQ(position.PosMax, 3000) << m.name;
        EXPECT_EQ(position.SpdMin, -300) << m.name;
        EXPECT_EQ(position.SpdMax, 300) << m.name;
        EXPECT_EQ(position.TrqMax, current != nullptr ? 900 : 0) << m.name;

        for (const int multiTurn : {4, 5}) {
            const JogLimits l = Protocol2JogLimits(m, img.mode(multiTurn).m, table);
            EXPECT_EQ(l.PosMin, static_cast<double>(*goal->min)) << m.name;
            EXPECT_EQ(l.PosMax, static_cast<double>(*goal->max)) << m.name;
        }
        // Nothing read yet: the table's rows, so a jog still has a range.
        const JogLimits unread = Protocol2JogLimits(m, Image().mode(1).m, table);
        EXPECT_GT(unread.SpdMax, 0) << m.name;
        EXPECT_EQ(unread.SpdMin, -unread.SpdMax) << m.name;
    }
}

// 4-byte goals both ways, negative ones included.
TEST(Protocol2Servo, GoalsAreFourByteSigned) {
    for (const TDXCtrlMode mode : {mdJoint, mdWheel}) {
        EXPECT_EQ(EncodeGoal(mode, ServoGroup::Protocol2, -300000), 0xFFFB6C20U);
        EXPECT_EQ(DecodeGoal(mode, ServoGroup::Protocol2, 0xFFFB6C20U), -300000);
        EXPECT_EQ(DecodeGoal(mode, ServoGroup::Protocol2, 1048575U), 1048575);
    }
}

}  // namespace
}  // namespace korven::monitors::servo::test
