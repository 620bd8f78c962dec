// The servo monitor's mode rule, limits, goal registers and texts per model group.
#include "monitors/servo/ServoRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korven::monitors::servo::test {
namespace {

// Sets only the listed bytes, so a case names just the registers its rule depends on; the others
// keep what a new map holds.
TDXAXRXMemoryMap imageWith(std::vector<std::pair<std::size_t, std::uint8_t>> bytes) {
    TDXAXRXMemoryMap m;
    for (auto [a, v] : bytes) m[a] = v;
    return m;
}

struct ModeCase {
    int generation;
    std::uint16_t model;
    TDXAXRXMemoryMap image;
    TDXCtrlMode expected;
};

TEST(ServoRules, ControlModeByGroup) {
    // Both limits are stored low byte first: 4095 is 0x0FFF, so byte 6 gets 0xFF and byte 7 gets
    // 0x0F.
    const auto limits = [](std::uint16_t cw, std::uint16_t ccw) {
        return imageWith({{6, static_cast<std::uint8_t>(cw & 0xFF)}, {7, static_cast<std::uint8_t>(cw >> 8)},
                          {8, static_cast<std::uint8_t>(ccw & 0xFF)}, {9, static_cast<std::uint8_t>(ccw >> 8)}});
    };
    // Generation 1 derives the mode from the two angle limits: both 0 is wheel, both 4095
    // multi-turn, CW below CCW joint, and the rest none, including equal limits such as 300.
    // Generations 2 and 3 read it from byte 11, where the same number can mean different modes: 2
    // is joint on model 350 but nothing on 54024.
    const ModeCase cases[] = {
        {1, 12, limits(0, 0), mdWheel},
        {1, 12, limits(4095, 4095), mdMultiTurn},  // the rule holds for every protocol-1 servo
        {1, 29, limits(4095, 4095), mdMultiTurn},
        {1, 12, limits(0, 1023), mdJoint},
        {1, 12, limits(100, 50), mdnone},
        {1, 12, limits(300, 300), mdnone},
        {1, 107, limits(0, 4095), mdJoint},
        {1, 16432, limits(0, 0), mdJoint},  // 0.1-degree servos are always joint
        {2, 350, imageWith({{11, 1}}), mdWheel},
        {2, 350, imageWith({{11, 2}}), mdJoint},
        {2, 350, imageWith({{11, 3}}), mdnone},
        {3, 54024, imageWith({{11, 0}}), mdTorque},
        {3, 54024, imageWith({{11, 1}}), mdWheel},
        {3, 54024, imageWith({{11, 3}}), mdJoint},
        {3, 54024, imageWith({{11, 4}}), mdExPosition},
        {3, 54024, imageWith({{11, 2}}), mdnone},
        {1, 13, limits(0, 0), mdnone},   // a sensor
        {2, 12, limits(0, 1023), mdnone},  // a protocol-1 number under generation 2
        {1, 350, imageWith({{11, 2}}), mdnone},
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(CurrentDXMode(ServoGroupOf(c.generation, c.model), c.image), c.expected)
            << "generation " << c.generation << " model " << c.model;
}

// A model number has a meaning only together with its generation: 35072 is a PRO under 3 and
// belongs to no group under 1.
TEST(ServoRules, GroupsOfTheModels) {
    EXPECT_EQ(ServoGroupOf(1, 12), ServoGroup::Protocol1);
    EXPECT_EQ(ServoGroupOf(1, 107), ServoGroup::EX106);
    for (int m : {29, 310, 320, 360}) EXPECT_EQ(ServoGroupOf(1, static_cast<std::uint16_t>(m)), ServoGroup::MultiTurn) << m;
    for (int m : {16432, 16433, 16434}) EXPECT_EQ(ServoGroupOf(1, static_cast<std::uint16_t>(m)), ServoGroup::TenthDegree) << m;
    EXPECT_EQ(ServoGroupOf(2, 350), ServoGroup::XL320);
    for (int m : {35072, 54152}) EXPECT_EQ(ServoGroupOf(3, static_cast<std::uint16_t>(m)), ServoGroup::Pro) << m;
    EXPECT_EQ(ServoGroupOf(3, 20531), ServoGroup::None);
    EXPECT_EQ(ServoGroupOf(1, 35072), ServoGroup::None);
}

TEST(ServoRules, JogLimitsFromTheWorkingTable) {
    struct Case {
        int generation;
        std::uint16_t model;
        JogLimits expected;
    };
    // The values run position, speed, torque, with the maximum before the minimum in each pair.
    // Speed is symmetric, as in 1023 and -1023, while these servos have no torque range and keep 0
    // there.
    const Case cases[] = {
        {1, 12, {1023, 0, 1023, -1023, 0, 0}},
        {2, 350, {1023, 0, 1023, -1023, 0, 0}},
        {1, 16432, {3600, 0, 1000, -1000, 0, 0}},
        {1, 13, {}},  // not a servo: no limit
    };
    for (const Case& c : cases) {
        const WorkingTable t = SelectControlTable(c.generation, c.model, false);
        EXPECT_EQ(SetJogLimits(ServoGroupOf(c.generation, c.model), t), c.expected) << c.model;
    }
    // PRO: the position rows carry the model's own half range.
    const JogLimits pro = SetJogLimits(ServoGroup::Pro, SelectControlTable(3, 54024, false));
    // The expected value comes from the device facts, so this checks that table and facts agree
    // for the model instead of fixing a number here.
    EXPECT_EQ(pro.PosMax, static_cast<double>(*DeviceOf(3, 54024).proHalfRange));
    EXPECT_EQ(pro.PosMin, -pro.PosMax);
    // Speed spans the largest signed 32-bit value and torque the signed 16-bit range, matching the
    // 4-byte and 2-byte goals of this group.
    EXPECT_EQ(pro.SpdMax, 2147483647.0);
    EXPECT_EQ(pro.TrqMin, -32768.0);
    EXPECT_EQ(pro.TrqMax, 32767.0);
    // A table shorter than the rows asked for gives no limits rather than reading past it.
    EXPECT_EQ(SetJogLimits(ServoGroup::Pro, SelectControlTable(1, 12, false)), JogLimits{});
}

TEST(ServoRules, GoalRegistersOfTheReadAndWriteTables) {
    using W = GoalRegister::Width;
    struct Case {
        TDXCtrlMode mode;
        ServoGroup group;
        std::optional<GoalRegister> expected;
    };
    // Address and width both depend on the group. The PRO goals lie back to back, 596 + 4 = 600
    // and 600 + 4 = 604, so a wrong width would spill into the next goal or leave half of one
    // unwritten. Modes without a goal give nullopt, which means there is nothing to jog.
    const Case cases[] = {
        {mdJoint, ServoGroup::Protocol1, GoalRegister{W::Word, 30}},
        {mdJoint, ServoGroup::MultiTurn, GoalRegister{W::Word, 30}},
        {mdJoint, ServoGroup::XL320, GoalRegister{W::Word, 30}},
        {mdJoint, ServoGroup::TenthDegree, GoalRegister{W::Word, 34}},
        {mdJoint, ServoGroup::Pro, GoalRegister{W::Block4, 596}},
        {mdMultiTurn, ServoGroup::MultiTurn, GoalRegister{W::Word, 30}},
        {mdMultiTurn, ServoGroup::Protocol1, std::nullopt},  // multi-turn goals only for the multi-turn group
        {mdWheel, ServoGroup::Protocol1, GoalRegister{W::Word, 32}},
        {mdWheel, ServoGroup::XL320, GoalRegister{W::Word, 32}},
        {mdWheel, ServoGroup::Pro, GoalRegister{W::Block4, 600}},
        {mdTorque, ServoGroup::Pro, GoalRegister{W::Word, 604}},
        {mdExPosition, ServoGroup::Pro, std::nullopt},
        {mdnone, ServoGroup::Protocol1, std::nullopt},
        {mdJoint, ServoGroup::None, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoalRegisterFor(c.mode, c.group), c.expected)
            << int(c.mode) << " group " << int(c.group);
}

TEST(ServoRules, GoalCodes) {
    struct Case {
        TDXCtrlMode mode;
        ServoGroup group;
        std::int32_t goal;
        std::uint32_t raw;
    };
    // Three sign codes meet here. Wheel words use bit 10 as direction, so -5 is 1024 + 5 = 1029
    // and -1023 is 2047. Multi-turn and torque words are 16-bit two's complement: 65536 - 28672 =
    // 36864 = 0x9000. PRO positions and speeds are the same in 32 bits.
    const Case cases[] = {
        {mdWheel, ServoGroup::Protocol1, -5, 1029},
        {mdWheel, ServoGroup::Protocol1, 5, 5},
        {mdWheel, ServoGroup::XL320, -1023, 2047},
        {mdMultiTurn, ServoGroup::MultiTurn, -28672, 0x9000},
        {mdMultiTurn, ServoGroup::MultiTurn, 28672, 0x7000},
        {mdJoint, ServoGroup::Protocol1, 4095, 4095},
        {mdJoint, ServoGroup::Pro, -251000, static_cast<std::uint32_t>(-251000)},
        {mdWheel, ServoGroup::Pro, -300, static_cast<std::uint32_t>(-300)},
        {mdTorque, ServoGroup::Pro, -2, 0xFFFE},
    };
    // Each row is checked both ways, since the jog must read back the very goal it wrote.
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeGoal(c.mode, c.group, c.goal), c.raw) << c.goal;
        EXPECT_EQ(DecodeGoal(c.mode, c.group, c.raw), c.goal) << c.raw;
    }
    // A joint word is unsigned.
    EXPECT_EQ(DecodeGoal(mdJoint, ServoGroup::Protocol1, 0xFFFF), 65535);
    // The direction bit with a zero magnitude reads as 0.
    EXPECT_EQ(DecodeDirectionMagnitude(1024), 0);
    // 0xF800 | 1029 is 0xFC05. Keeping the low 11 bits gives 1029 again: bit 10 marks the
    // direction and 5 remains as the magnitude.
    EXPECT_EQ(DecodeDirectionMagnitude(0xF800 | 1029), -5);  // bits above 10 are not part of the value
}

// The letter in the label follows the mode, so multi-turn shows [m] although it shares the title
// "Goal Position" with joint mode. Modes that cannot be jogged give nullopt, so callers must check
// before they dereference.
TEST(ServoRules, TextsByMode) {
    EXPECT_EQ(JogLabel(mdJoint, 512), "Jog:[p]512");
    EXPECT_EQ(JogLabel(mdMultiTurn, -28672), "Jog:[m]-28672");
    EXPECT_EQ(JogLabel(mdWheel, -5), "Jog:[s]-5");
    EXPECT_EQ(JogLabel(mdTorque, 7), "Jog:[t]7");
    EXPECT_EQ(JogLabel(mdnone, 1), std::nullopt);
    EXPECT_EQ(JogLabel(mdExPosition, 1), std::nullopt);
    EXPECT_EQ(GoalSeriesTitle(mdJoint), "Goal Position");
    EXPECT_EQ(GoalSeriesTitle(mdMultiTurn), "Goal Position");
    EXPECT_EQ(GoalSeriesTitle(mdWheel), "Goal Speed");
    EXPECT_EQ(GoalSeriesTitle(mdTorque), "Goal Torque");
    EXPECT_EQ(GoalSeriesTitle(mdnone), std::nullopt);
}

}  // namespace
}  // namespace korven::monitors::servo::test
