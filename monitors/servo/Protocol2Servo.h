#pragma once
// The servo monitor's rules for the Protocol 2.0 servos of the servo facts (X series, MX series on
// Protocol 2.0 firmware, P series). Their layouts differ, so every register is found by its caption in the
// model's items: "Operating Mode" decides what the jog drives (position and extended position: "Goal
// Position"; velocity: "Goal Velocity"; current and PWM: nothing), and the chart shows position, velocity,
// load or current and PWM against the limits the device itself holds.

#include "catalogue/servo/ServoFacts.h"
#include "monitors/servo/ServoRules.h"
#include "monitors/servo/ServoSample.h"

#include <cstdint>
#include <optional>

namespace korven::monitors {

// The items the monitor uses; nullptr where the model has none (no "Present Load" on a current-sensing
// servo, no "Present Current" on the others).
struct Protocol2Items {
    const ServoItem* operatingMode = nullptr;
    const ServoItem* goalPosition = nullptr;
    const ServoItem* goalVelocity = nullptr;
    const ServoItem* presentPosition = nullptr;
    const ServoItem* presentVelocity = nullptr;
    const ServoItem* presentLoad = nullptr;
    const ServoItem* presentCurrent = nullptr;
    const ServoItem* presentPwm = nullptr;
    const ServoItem* minPositionLimit = nullptr;
    const ServoItem* maxPositionLimit = nullptr;
    const ServoItem* velocityLimit = nullptr;
    const ServoItem* currentLimit = nullptr;
    const ServoItem* pwmLimit = nullptr;
};
Protocol2Items Protocol2ItemsOf(const ServoModel& model);

// The model's facts when `ServoGroupOf` puts it in the Protocol 2.0 group; nullptr otherwise.
const ServoModel* Protocol2ModelOf(int generation, std::uint16_t model);

// Operating Mode values.
inline constexpr int kModeCurrent = 0, kModeVelocity = 1, kModePosition = 3, kModeExtendedPosition = 4,
                     kModeCurrentBasedPosition = 5, kModePwm = 16;

// Position, extended position and current-based position: `mdJoint`; velocity: `mdWheel`; current, PWM
// and anything else: `mdnone` (no jog, no goal series).
TDXCtrlMode Protocol2Mode(const ServoModel& model, const TDXAXRXMemoryMap& image);

// Position limits: the device's Min/Max Position Limit in position mode, the goal row of the working table
// (the whole multi-turn range) in the other position modes; speed within +-Velocity Limit; `TrqMax` the
// Current Limit (scales the current trace). A limit the image holds as 0 falls back to the table's row.
JogLimits Protocol2JogLimits(const ServoModel& model, const TDXAXRXMemoryMap& image, const WorkingTable& table);

// The goal the jog reads and writes: 4-byte Goal Position or Goal Velocity.
std::optional<GoalRegister> Protocol2GoalRegister(const ServoModel& model, TDXCtrlMode mode);

// Percentages: positions of `PosMax`, velocities of `SpdMax`, Present Load as it stands (0.1 % units),
// Present Current of the Current Limit, Present PWM of the PWM Limit.
ServoSample Protocol2SampleOf(const ServoModel& model, TDXCtrlMode mode, const TDXAXRXMemoryMap& image,
                              const JogLimits& lim);

// The goal register of any servo: the group's rule, or the model's items for the Protocol 2.0 group.
std::optional<GoalRegister> JogGoalRegister(TDXCtrlMode mode, ServoGroup g, std::uint16_t model);

}  // namespace korven::monitors
