#pragma once
// The jog's arithmetic: each pass moves the goal by the signed square of the scaled wheel deflection,
// re-based on the goal read from the device whenever the deflection changed while the wheel is held,
// and kept within the mode's limits.

#include "monitors/servo/ServoRules.h"

#include <cstdint>
#include <optional>

namespace korven::monitors {

// The numbers of the jog context: `now*` the goal last computed, `dnow*` the same before rounding,
// `goal*` the goal the wheel handler read, `old*` the goal last written.
struct JogState {
    TDXCtrlMode CtrlMode = mdnone;
    bool jogmousedown = false;
    double value = 0;
    double oldvalue = 100000.0;  // no deflection equals it, so the first pass re-bases
    std::int32_t nowpos = 0, oldpos = 0, goalpos = 0;
    double dnowpos = 0;
    std::int16_t nowsp = 0, oldsp = 0, goalsp = 0;
    double dnowsp = 0;
    std::int16_t nowtrq = 0, oldtrq = 0, goaltrq = 0;
    double dnowtrq = 0;
};

// The jog thread's initial step: every goal field starts at the goals the wheel handler read.
JogState SeedJog(std::int32_t nowpos, std::int16_t nowsp, std::int16_t nowtrq);

// Multi-turn goals stay within +-28672.
inline constexpr double kMultiTurnBound = 28672.0;

// q * |q|.
double SignedSquare(double q);

// One pass after the state step: the goal to write in the state's mode, or nothing when it is unchanged
// (or the mode is not jogged).
std::optional<std::int32_t> JogPass(JogState& s, const JogLimits& lim);

// The deflection of the wheel turned to its end, in the units the pass works in: one pass then moves the
// goal by a thousandth of the range the mode lets it take, so the whole range goes by in about 1000
// passes (5 s) on a 1023-step servo as on a PRO servo of 500,000 steps; smaller turns slow down with the
// square. 0 where the mode is not jogged or its limits give no range.
double FullDeflection(TDXCtrlMode mode, const JogLimits& lim);
inline constexpr double kPassesAcrossRange = 1000.0;

// A goal the device reported, held in the context's 16-bit speed and torque fields (saturated).
std::int16_t To16(std::int32_t v);

}  // namespace korven::monitors
