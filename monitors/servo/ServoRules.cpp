/*
 * Holds the servo rules as functions without state, so the form and the jog can share them. A
 * model number gives a group, the group and memory image give a control mode, and the two together
 * select the goal register and its number format. Decoding and encoding have to agree on that
 * format, because a goal read from the servo is moved and written back. Modes that are not jogged
 * give an empty optional, or mdnone where no mode can be told.
 */
#include "monitors/servo/ServoRules.h"

#include <algorithm>
#include <array>

namespace korven::monitors {
namespace {

struct RowLimits {
    double min = 0;
    double max = 0;
};
// The register address is used directly as the row index. An address past the end gives 0 for both
// limits, the same as a group that has none.
RowLimits rowLimits(const WorkingTable& t, std::size_t address) {
    if (address >= t.rows.size()) return {};
    return {static_cast<double>(t.rows[address].MinValue), static_cast<double>(t.rows[address].MaxValue)};
}

}  // namespace

// Generations outside 1 to 3 and models the registry does not know both end as None.
ServoGroup ServoGroupOf(int generation, std::uint16_t model) {
    if (generation < 1 || generation > 3) return ServoGroup::None;
    const DeviceModel* d = FindDevice(generation, model);
    return d != nullptr ? d->servoGroup : ServoGroup::None;
}

bool IsProtocol1Servo(ServoGroup g) {
    return g == ServoGroup::Protocol1 || g == ServoGroup::MultiTurn || g == ServoGroup::EX106;
}

// Protocol 1 groups have their mode inferred from the two angle limits: 0 and 1023 give mdJoint,
// while 1023 and 0, or 300 and 300, give mdnone. XL320 and Pro read a mode byte at address 11, but
// its codes differ between them: 2 is mdJoint on XL320 and mdnone on Pro.
TDXCtrlMode CurrentDXMode(ServoGroup g, const TDXAXRXMemoryMap& image) {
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
        // Protocol2 lands here too, since its mode comes from the model's facts and not from the
        // group.
        default: return mdnone;
    }
}

// The rows read are those of the goal registers in GoalRegisterFor, so an address changed in one
// must change in the other. TenthDegree takes fixed speed limits instead of a table row. Groups
// not handled keep all limits at 0.
JogLimits SetJogLimits(ServoGroup g, const WorkingTable& table) {
    JogLimits l;
    if (IsProtocol1Servo(g) || g == ServoGroup::XL320) {
        const RowLimits pos = rowLimits(table, 30), spd = rowLimits(table, 32);
        l.PosMin = pos.min, l.PosMax = pos.max, l.SpdMin = spd.min, l.SpdMax = spd.max;
    } else if (g == ServoGroup::TenthDegree) {
        const RowLimits pos = rowLimits(table, 34);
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
        // CurrentDXMode can report mdMultiTurn for any Protocol 1 group, but only the MultiTurn
        // group gets a register for it.
        case mdMultiTurn:
            if (g == ServoGroup::MultiTurn) return GoalRegister{W::Word, 30};
            return std::nullopt;
        case mdWheel:
            if (wordServo) return GoalRegister{W::Word, 32};
            if (g == ServoGroup::Pro) return GoalRegister{W::Block4, 600};
            return std::nullopt;
        case mdTorque:
            // Torque is a single word even on Pro, whose position and speed goals are 4-byte
            // blocks.
            if (g == ServoGroup::Pro) return GoalRegister{W::Word, 604};
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The same bits mean different goals by mode: the word 0xFFFF is 65535 in mdJoint on a word servo
// but -1 in mdMultiTurn. On a wide group all 32 bits count, so 0xFFFC2B88 is -251000.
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

// Reverses DecodeGoal for the same mode and group. The casts do not clamp: on a 16-bit goal 65541
// would become 5, so the goal must already be within the register's range.
std::uint32_t EncodeGoal(TDXCtrlMode mode, ServoGroup g, std::int32_t goal) {
    const bool wide = g == ServoGroup::Pro || g == ServoGroup::Protocol2;  // 4-byte goals
    switch (mode) {
        case mdJoint: return wide ? static_cast<std::uint32_t>(goal) : static_cast<std::uint16_t>(goal);
        case mdWheel: return wide ? static_cast<std::uint32_t>(goal) : EncodeDirectionMagnitude(goal);
        default: return static_cast<std::uint16_t>(goal);  // 16-bit two's complement
    }
}

// 1124 is 1024 + 100 and gives -100. A word of 1024 gives 0, and bits above bit 10 are ignored.
std::int32_t DecodeDirectionMagnitude(std::uint16_t w) {
    const std::int32_t magnitude = w & 1023;
    return (w & 1024) != 0 ? -magnitude : magnitude;
}

// -100 becomes 100 + 1024 = 1124. The value must lie within -1023 to 1023, because a magnitude of
// 1024 would spill into the direction bit.
std::uint16_t EncodeDirectionMagnitude(std::int32_t v) {
    return static_cast<std::uint16_t>(v >= 0 ? v : -v + 1024);
}

// A position of 512 gives "Jog:[p]512". The empty result lets a caller leave the label's previous
// text in place.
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
