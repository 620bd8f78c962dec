/*
 * Computes the jog's goals without touching the device or the window. SeedJog loads the state;
 * each JogPass then compares the deflection with the last one, lets advance move and clamp the
 * unrounded goal of the current mode, and returns a goal only when the rounded one differs from
 * the pass before. The unrounded goal stays in the state between passes, so steps smaller than one
 * unit add up until they show.
 */
#include "monitors/servo/JogPass.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korven::monitors {
namespace {

// Halves away from zero.
std::int64_t roundAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

// Moves `dnow` (re-based on `goal` when asked) by the step and clamps it; the rounded goal.
std::int64_t advance(double& dnow, double goal, bool rebase, double q, double lo, double hi) {
    if (rebase) dnow = goal;
    dnow += SignedSquare(q);
    std::int64_t now = 0;
    if (dnow > hi) {
        now = roundAway(hi);
        // At a limit the kept goal becomes the limit itself, so turning back takes effect at once
        // instead of first working off an overshoot.
        dnow = static_cast<double>(now);
    } else if (dnow < lo) {
        now = roundAway(lo);
        dnow = static_cast<double>(now);
    } else {
        now = roundAway(dnow);
    }
    return now;
}

std::int16_t clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                               std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

JogState SeedJog(std::int32_t nowpos, std::int16_t nowsp, std::int16_t nowtrq) {
    JogState s;
    s.oldvalue = 100000.0;
    s.goalpos = s.oldpos = nowpos;
    s.dnowpos = nowpos;
    s.goalsp = s.oldsp = nowsp;
    s.dnowsp = nowsp;
    s.goaltrq = s.oldtrq = nowtrq;
    s.dnowtrq = nowtrq;
    return s;
}

double SignedSquare(double q) { return q * std::fabs(q); }

std::int16_t To16(std::int32_t v) { return clamp16(v); }

double FullDeflection(TDXCtrlMode mode, const JogLimits& lim) {
    // A pass moves by (deflection x scale)^2; a thousandth of the range is the step wanted.
    const auto deflection = [](double lo, double hi, double scale) {
        const double range = hi - lo;
        return range > 0 && scale > 0 ? std::sqrt(range / kPassesAcrossRange) / scale : 0.0;
    };
    constexpr double lo16 = std::numeric_limits<std::int16_t>::min();
    constexpr double hi16 = std::numeric_limits<std::int16_t>::max();
    switch (mode) {
        // The scales here must match those JogPass applies in the same mode. For a joint of 0 to
        // 1023 the step wanted is 1.023, its root about 1.0114 and the scale 0.01023, which gives
        // about 98.9; JogPass scales that back to 1.0114 and squares it to 1.023.
        case mdJoint: return deflection(lim.PosMin, lim.PosMax, lim.PosMax / 100000.0);
        case mdMultiTurn: return deflection(-kMultiTurnBound, kMultiTurnBound, kMultiTurnBound / 100000.0);
        // Speeds and torques are held in 16 bits whatever the table allows.
        case mdWheel: return deflection(std::max(lim.SpdMin, lo16), std::min(lim.SpdMax, hi16), 1 / 100.0);
        case mdTorque: return deflection(std::max(lim.TrqMin, lo16), std::min(lim.TrqMax, hi16), 1 / 100.0);
        default: return 0;
    }
}

std::optional<std::int32_t> JogPass(JogState& s, const JogLimits& lim) {
    const bool changed = s.value != s.oldvalue;
    s.oldvalue = s.value;
    const bool rebase = changed && s.jogmousedown;
    std::optional<std::int32_t> write;
    switch (s.CtrlMode) {
        case mdJoint:
        case mdMultiTurn: {
            const bool joint = s.CtrlMode == mdJoint;
            const double hi = joint ? lim.PosMax : kMultiTurnBound;
            const double lo = joint ? lim.PosMin : -kMultiTurnBound;
            const double q = s.value * hi / 100000.0;
            s.nowpos = static_cast<std::int32_t>(advance(s.dnowpos, s.goalpos, rebase, q, lo, hi));
            if (s.nowpos != s.oldpos) write = s.nowpos;
            s.oldpos = s.nowpos;
            break;
        }
        case mdWheel:
            // A deflection of 50 scales to 0.5 and a step of 0.25: from a goal of 100, well within
            // the limits, three passes reach 100.25, 100.5 and 100.75, rounded to 100, 101 and
            // 101, so only the second returns a goal.
            s.nowsp = clamp16(advance(s.dnowsp, s.goalsp, rebase, s.value / 100.0, lim.SpdMin, lim.SpdMax));
            if (s.nowsp != s.oldsp) write = s.nowsp;
            s.oldsp = s.nowsp;
            break;
        case mdTorque:
            s.nowtrq = clamp16(advance(s.dnowtrq, s.goaltrq, rebase, s.value / 100.0, lim.TrqMin, lim.TrqMax));
            if (s.nowtrq != s.oldtrq) write = s.nowtrq;
            s.oldtrq = s.nowtrq;
            break;
        default: break;
    }
    return write;
}

}  // namespace korven::monitors
