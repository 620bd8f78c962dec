/*
 * Reads a Protocol 2.0 servo's memory image through the model's captioned items and derives what
 * the jog and the chart need: mode, limits, goal register and sample. Nothing is kept between
 * calls; each function looks its items up again from the model. The mode picks the goal register,
 * and the limits computed from image and working table are the divisors of the sample's
 * percentages, so both should come from the same servo.
 */
#include "monitors/servo/Protocol2Servo.h"

namespace korven::monitors {
namespace {

// A missing item and an unreadable value both give 0, so callers cannot tell them from a register
// that holds 0; the limit code below takes 0 as "no limit set".
std::int64_t valueOf(const ServoItem* item, const TDXAXRXMemoryMap& image) {
    if (item == nullptr) return 0;
    return ServoItemValue(*item, image.bytes.data(), image.bytes.size()).value_or(0);
}

double pct(double v, double divisor) { return divisor == 0 ? 0.0 : v * 100.0 / divisor; }

struct RowLimits {
    double min = 0;
    double max = 0;
};
// The working table is indexed by register address, so the address is checked against its size
// first; a missing or out-of-range item gives the range 0 to 0.
RowLimits rowOf(const ServoItem* item, const WorkingTable& t) {
    if (item == nullptr || item->address < 0 || static_cast<std::size_t>(item->address) >= t.rows.size()) return {};
    const TMemMapInfo& row = t.rows[static_cast<std::size_t>(item->address)];
    return {static_cast<double>(row.MinValue), static_cast<double>(row.MaxValue)};
}

}  // namespace

Protocol2Items Protocol2ItemsOf(const ServoModel& m) {
    Protocol2Items i;
    i.operatingMode = m.find("Operating Mode");
    i.goalPosition = m.find("Goal Position");
    i.goalVelocity = m.find("Goal Velocity");
    i.presentPosition = m.find("Present Position");
    i.presentVelocity = m.find("Present Velocity");
    i.presentLoad = m.find("Present Load");
    i.presentCurrent = m.find("Present Current");
    i.presentPwm = m.find("Present PWM");
    i.minPositionLimit = m.find("Min Position Limit");
    i.maxPositionLimit = m.find("Max Position Limit");
    i.velocityLimit = m.find("Velocity Limit");
    i.currentLimit = m.find("Current Limit");
    i.pwmLimit = m.find("PWM Limit");
    return i;
}

const ServoModel* Protocol2ModelOf(int generation, std::uint16_t model) {
    return ServoFactsOf(generation, model);
}

TDXCtrlMode Protocol2Mode(const ServoModel& model, const TDXAXRXMemoryMap& image) {
    const Protocol2Items i = Protocol2ItemsOf(model);
    if (i.operatingMode == nullptr) return mdnone;
    // A known mode still gives mdnone when the model lacks the goal item it would drive.
    switch (valueOf(i.operatingMode, image)) {
        case kModePosition:
        case kModeExtendedPosition:
        case kModeCurrentBasedPosition: return i.goalPosition != nullptr ? mdJoint : mdnone;
        case kModeVelocity: return i.goalVelocity != nullptr ? mdWheel : mdnone;
        default: return mdnone;  // current, PWM: not jogged
    }
}

JogLimits Protocol2JogLimits(const ServoModel& model, const TDXAXRXMemoryMap& image, const WorkingTable& table) {
    const Protocol2Items i = Protocol2ItemsOf(model);
    JogLimits l;
    const RowLimits goal = rowOf(i.goalPosition, table);
    l.PosMin = goal.min, l.PosMax = goal.max;
    if (valueOf(i.operatingMode, image) == kModePosition) {
        const auto lo = static_cast<double>(valueOf(i.minPositionLimit, image));
        const auto hi = static_cast<double>(valueOf(i.maxPositionLimit, image));
        // Only a real span replaces the table's row: 1000 and 3000 are taken over, while 0 and 0
        // (unread or unset) keep the row.
        if (hi > lo) l.PosMin = lo, l.PosMax = hi;
    }
    const RowLimits spd = rowOf(i.goalVelocity, table);
    l.SpdMin = spd.min, l.SpdMax = spd.max;
    // The register holds a magnitude, so 200 becomes -200 to 200; 0 keeps the table's row.
    if (const auto v = static_cast<double>(valueOf(i.velocityLimit, image)); v > 0) l.SpdMin = -v, l.SpdMax = v;
    if (i.currentLimit != nullptr) {
        const auto c = static_cast<double>(valueOf(i.currentLimit, image));
        // The fallback for a zero limit is the item's own maximum from the servo facts, not a
        // table row.
        const double top = c > 0 ? c : static_cast<double>(i.currentLimit->max.value_or(0));
        l.TrqMin = -top, l.TrqMax = top;
    }
    return l;
}

std::optional<GoalRegister> Protocol2GoalRegister(const ServoModel& model, TDXCtrlMode mode) {
    const Protocol2Items i = Protocol2ItemsOf(model);
    const ServoItem* goal = mode == mdJoint ? i.goalPosition : mode == mdWheel ? i.goalVelocity : nullptr;
    // The register returned is always a 4-byte block, so a goal item of another size is refused.
    if (goal == nullptr || goal->size != 4) return std::nullopt;
    return GoalRegister{GoalRegister::Width::Block4, static_cast<std::uint16_t>(goal->address)};
}

ServoSample Protocol2SampleOf(const ServoModel& model, TDXCtrlMode, const TDXAXRXMemoryMap& image,
                              const JogLimits& lim) {
    const Protocol2Items i = Protocol2ItemsOf(model);
    const auto v = [&](const ServoItem* item) { return static_cast<double>(valueOf(item, image)); };
    ServoSample s;
    // Percent of PosMax, with PosMin not subtracted: with limits 1000 to 3000, position 2000 shows
    // as 66.7, not 50.
    s.goalPosition = pct(v(i.goalPosition), lim.PosMax);
    s.presentPosition = pct(v(i.presentPosition), lim.PosMax);
    s.goalSpeed = pct(v(i.goalVelocity), lim.SpdMax);
    s.presentSpeed = pct(v(i.presentVelocity), lim.SpdMax);
    if (i.presentLoad != nullptr) s.presentLoad = v(i.presentLoad) * i.presentLoad->scale;  // 0.1 % units
    if (i.presentCurrent != nullptr) s.presentCurrent = pct(v(i.presentCurrent), lim.TrqMax);
    s.presentPwm = pct(v(i.presentPwm), v(i.pwmLimit));
    return s;
}

std::optional<GoalRegister> JogGoalRegister(TDXCtrlMode mode, ServoGroup g, std::uint16_t model) {
    if (g != ServoGroup::Protocol2) return GoalRegisterFor(mode, g);
    const ServoModel* facts = FindServoModel(model);
    return facts != nullptr ? Protocol2GoalRegister(*facts, mode) : std::nullopt;
}

}  // namespace korven::monitors
