#pragma once
// One chart sample of the servo monitor: goal and present values of the selected servo in percent of
// their ranges, read from the memory image by the servo's group.

#include "monitors/servo/ServoRules.h"

#include <optional>

namespace korven::monitors {

struct ServoSample {
    double goalPosition = 0;
    double presentPosition = 0;
    double goalSpeed = 0;
    double presentSpeed = 0;
    double goalTorque = 0;
    double presentLoad = 0;
    double presentCurrent = 0;
    double presentPwm = 0;  // Protocol 2.0 servos only
};

// A divisor limit of 0 gives 0 for the values scaled by it.
ServoSample ServoSampleOf(ServoGroup g, TDXCtrlMode mode, const TDXAXRXMemoryMap& image, const JogLimits& lim);

// What the first series plots in a mode: the goal position, speed or torque; nothing where the mode is
// not jogged.
std::optional<double> GoalSeriesValue(TDXCtrlMode mode, const ServoSample& s);

}  // namespace korven::monitors
