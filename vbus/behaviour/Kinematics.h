#pragma once
// Shared arithmetic of the simulated servos.

#include <algorithm>
#include <cmath>

namespace korven::vbus {

// Moves `position` toward `goal` by at most `rate` * `dt`; returns the new position.
inline double StepToward(double position, double goal, double rate, double dt) {
    const double step = rate * dt;
    if (std::fabs(goal - position) <= step) return goal;
    return position + (goal > position ? step : -step);
}

// First-order approach of `value` toward `target` with time constant `tau` seconds.
inline double Settle(double value, double target, double tau, double dt) {
    return value + (target - value) * std::min(1.0, dt / tau);
}

inline constexpr double kPi = 3.14159265358979323846;

}  // namespace korven::vbus
