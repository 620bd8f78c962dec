/*
 * Sorts servos into groups by generation and model number, and derives from the group the control
 * mode, jog limits, goal register and raw goal code. ServoGroupOf comes first because the other
 * group rules take its result; the mode from CurrentDXMode then selects the register, the coding
 * and the texts. The functions keep no state and read only the image or table passed in. Protocol2
 * gets no mode, limits or register here, though the goal coding does handle its 4-byte goals.
 */
#include "monitors/servo/ServoRules.h"

#include "catalogue/servo/ServoFacts.h"

#include <algorithm>
#include <array>

namespace korven::monitors {
namespace {

// Includes 107 and the multi-turn models as well, so ServoGroupOf has to test for those before it
// searches this list.
constexpr std::array<std::uint16_t, 15> kProtocol1 = {10, 12, 18, 24, 28, 29, 64, 107, 113, 116, 117, 300, 310, 320, 360};
constexpr std::array<std::uint16_t, 4> kMultiTurn = {29, 310, 320, 360};
constexpr std::array<std::uint16_t, 3> kTenthDegree = {16432, 16433, 16434};
constexpr std::array<std::uint16_t, 12> kPro = {35072, 37896, 37928, 38152, 38176, 43288,
                                                46096, 46352, 51200, 53768, 54024, 54152};

template <std::size_t N>
bool among(const std::array<std::uint16_t, N>& set, std::uint16_t model) {
    return std::find(set.begin(), set.end(), model) != set.end();
}

struct RowLimits {
    double min = 0;
    double max = 0;
};
RowLimits rowLimits(const WorkingTable& t, std::size_t address) {
    // An address beyond the table yields 0 for both limits, which the percent scaling later
    // answers with 0 instead of dividing.
    if (address >= t.rows.size()) return {};
    return {static_cast<double>(t.rows[address].MinValue), static_cast<double>(t.rows[address].MaxValue)};
}

}  // namespace

ServoGroup ServoGroupOf(int generation, std::uint16_t model) {
    switch (generation) {
        case 1:
            // The narrower groups go first: 29 is also in kProtocol1, and if that list were
            // searched earlier it would come out as Protocol1 and have its positions read as
            // unsigned.
            if (model == 107) return ServoGroup::EX106;
            if (among(kMultiTurn, model)) return ServoGroup::MultiTurn;
            if (among(kProtocol1, model)) return ServoGroup::Protocol1;
            if (among(kTenthDegree, model)) return ServoGroup::TenthDegree;
            return ServoGroup::None;
        case 2: return model == 350 ? ServoGroup::XL320 : ServoGroup::None;
        case 3:
            if (among(kPro, model)) return ServoGroup::Pro;
            return FindServoModel(model) != nullptr ? ServoGroup::Protocol2 : ServoGroup::None;
        default: return ServoGroup::None;
    }
}

bool IsProtocol1Servo(ServoGroup g) {
    return g == ServoGroup::Protocol1 || g == ServoGroup::MultiTurn || g == ServoGroup::EX106;
}

TDXCtrlMode CurrentDXMode(ServoGroup g, const TDXAXRXMemoryMap& image) {
    // For these servos the pair of angle limits at 6 and 8 tells the mode: 0 and 0 is wheel, 4095
    // twice is multi-turn, 0 and 1023 is joint. A reversed pair, or any other equal one, gives
    // mdnone.
    if (IsProtocol1Servo(g)) {
        const std::uint16_t cw = image.word(6);
        const std::uint16_t ccw = image.word(8);
        if (cw == 0 && ccw == 0) return mdWheel;
        if (cw == 4095 && ccw == 4095) return mdMultiTurn;
        return cw < ccw ? mdJoint : mdnone;
    }
    switch (g) {
        case ServoGroup::TenthDegree: return mdJoint;
        case ServoGroup::XL320:
            switch (image[11]) {
                case 1: return mdWheel;
                case 2: return mdJoint;
                default: return mdnone;
            }
        case ServoGroup::Pro:
            switch (image[11]) {
                case 0: return mdTorque;
                case 1: return mdWheel;
                case 3: return mdJoint;
                case 4: return mdExPosition;
                default: return mdnone;
            }
        default: return mdnone;
    }
}

JogLimits SetJogLimits(ServoGroup g, const WorkingTable& table) {
    JogLimits l;
    if (IsProtocol1Servo(g) || g == ServoGroup::XL320) {
        const RowLimits pos = rowLimits(table, 30), spd = rowLimits(table, 32);
        l.PosMin = pos.min, l.PosMax = pos.max, l.SpdMin = spd.min, l.SpdMax = spd.max;
    } else if (g == ServoGroup::TenthDegree) {
        const RowLimits pos = rowLimits(table, 34);
        // The speed range is fixed, not taken from the table; ServoSampleOf divides the present
        // speed by this 1000.
        l.PosMin = pos.min, l.PosMax = pos.max, l.SpdMin = -1000, l.SpdMax = 1000;
    } else if (g == ServoGroup::Pro) {
        const RowLimits pos = rowLimits(table, 596), spd = rowLimits(table, 600), trq = rowLimits(table, 604);
        l.PosMin = pos.min, l.PosMax = pos.max, l.SpdMin = spd.min, l.SpdMax = spd.max;
        l.TrqMin = trq.min, l.TrqMax = trq.max;
    }
    return l;
}

std::optional<GoalRegister> GoalRegisterFor(TDXCtrlMode mode, ServoGroup g) {
    using W = GoalRegister::Width;
    const bool wordServo = IsProtocol1Servo(g) || g == ServoGroup::XL320;
    switch (mode) {
        case mdJoint:
            if (wordServo) return GoalRegister{W::Word, 30};
            if (g == ServoGroup::TenthDegree) return GoalRegister{W::Word, 34};
            if (g == ServoGroup::Pro) return GoalRegister{W::Block4, 596};
            return std::nullopt;
        case mdMultiTurn:
            if (g == ServoGroup::MultiTurn) return GoalRegister{W::Word, 30};
            return std::nullopt;
        case mdWheel:
            if (wordServo) return GoalRegister{W::Word, 32};
            if (g == ServoGroup::Pro) return GoalRegister{W::Block4, 600};
            return std::nullopt;
        case mdTorque:
            // Torque is a 16-bit word even on Pro, whose position and speed goals are 4-byte
            // blocks, so the width depends on the mode as well as the group.
            if (g == ServoGroup::Pro) return GoalRegister{W::Word, 604};
            return std::nullopt;
        default: return std::nullopt;
    }
}

// Wide joint and wheel goals are signed 32-bit values; the rest use only the low 16 bits. For a
// word servo, raw 65535 stays 65535 in joint mode but becomes -1 in multi-turn mode, and 1224 in
// wheel mode becomes -200.
std::int32_t DecodeGoal(TDXCtrlMode mode, ServoGroup g, std::uint32_t raw) {
    const auto word = static_cast<std::uint16_t>(raw & 0xFFFFU);
    const bool wide = g == ServoGroup::Pro || g == ServoGroup::Protocol2;  // 4-byte goals
    switch (mode) {
        case mdJoint: return wide ? static_cast<std::int32_t>(raw) : word;
        case mdMultiTurn: return static_cast<std::int16_t>(word);
        case mdWheel: return wide ? static_cast<std::int32_t>(raw) : DecodeDirectionMagnitude(word);
        case mdTorque: return static_cast<std::int16_t>(word);
        default: return 0;
    }
}

// Has to mirror DecodeGoal mode by mode, or a goal read back would differ from the one written.
std::uint32_t EncodeGoal(TDXCtrlMode mode, ServoGroup g, std::int32_t goal) {
    const bool wide = g == ServoGroup::Pro || g == ServoGroup::Protocol2;  // 4-byte goals
    switch (mode) {
        case mdJoint: return wide ? static_cast<std::uint32_t>(goal) : static_cast<std::uint16_t>(goal);
        case mdWheel: return wide ? static_cast<std::uint32_t>(goal) : EncodeDirectionMagnitude(goal);
        default: return static_cast<std::uint16_t>(goal);  // 16-bit two's complement
    }
}

std::int32_t DecodeDirectionMagnitude(std::uint16_t w) {
    // 1224 has bit 10 set and 200 below it, giving -200; 1024 alone decodes to 0.
    const std::int32_t magnitude = w & 1023;
    return (w & 1024) != 0 ? -magnitude : magnitude;
}

std::uint16_t EncodeDirectionMagnitude(std::int32_t v) {
    // -200 becomes 200 + 1024 = 1224. Nothing is masked, so v has to lie within -1023..1023; a
    // magnitude of 1024 would run into the sign bit.
    return static_cast<std::uint16_t>(v >= 0 ? v : -v + 1024);
}

std::optional<std::string> JogLabel(TDXCtrlMode mode, std::int32_t value) {
    const char* prefix = nullptr;
    switch (mode) {
        case mdJoint: prefix = "Jog:[p]"; break;
        case mdMultiTurn: prefix = "Jog:[m]"; break;
        case mdWheel: prefix = "Jog:[s]"; break;
        case mdTorque: prefix = "Jog:[t]"; break;
        default: return std::nullopt;
    }
    return prefix + std::to_string(value);
}

std::optional<std::string> GoalSeriesTitle(TDXCtrlMode mode) {
    switch (mode) {
        case mdJoint:
        case mdMultiTurn: return std::string(kGoalPositionTitle);
        case mdWheel: return std::string("Goal Speed");
        case mdTorque: return std::string("Goal Torque");
        default: return std::nullopt;
    }
}

}  // namespace korven::monitors
