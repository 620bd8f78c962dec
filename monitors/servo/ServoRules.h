#pragma once
// The servo monitor's rules that need no widget: which group a model belongs to, the control mode read
// from the memory image, the jog limits from the control table, the goal register the jog reads and
// writes in each mode, the direction-magnitude code of wheel speeds, and the texts that follow the mode.

#include "catalogue/DeviceImage.h"
#include "catalogue/MemMapInfo.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korven::monitors {

// The most specific group of a model (the device registry's `ServoGroup`); MultiTurn and EX106 are
// protocol-1 servos too. Protocol2: the servos of the servo facts, whose rules take the model's items
// (Protocol2Servo.h).
ServoGroup ServoGroupOf(int generation, std::uint16_t model);
bool IsProtocol1Servo(ServoGroup g);

// The control mode by the group's rule, from the image's angle limits or operating mode.
TDXCtrlMode CurrentDXMode(ServoGroup g, const TDXAXRXMemoryMap& image);

// `PosMax` ... `TrqMin`: row limits of the working table; 0 where the group has none.
struct JogLimits {
    double PosMax = 0, PosMin = 0;
    double SpdMax = 0, SpdMin = 0;
    double TrqMax = 0, TrqMin = 0;
    bool operator==(const JogLimits&) const = default;
};
JogLimits SetJogLimits(ServoGroup g, const WorkingTable& table);

// The register holding the goal the jog moves in a mode: a 16-bit word or a 4-byte block.
struct GoalRegister {
    enum class Width { Word, Block4 };
    Width width;
    std::uint16_t address;
    bool operator==(const GoalRegister&) const = default;
};
// Nothing for a mode the group's servo is not jogged in.
std::optional<GoalRegister> GoalRegisterFor(TDXCtrlMode mode, ServoGroup g);
// The goal a read of that register returned, as the jog holds it.
std::int32_t DecodeGoal(TDXCtrlMode mode, ServoGroup g, std::uint32_t raw);
// The raw value the jog writes for a goal.
std::uint32_t EncodeGoal(TDXCtrlMode mode, ServoGroup g, std::int32_t goal);

// Direction-magnitude code of an 11-bit word: bit 10 is the sign, bits 0-9 the magnitude.
std::int32_t DecodeDirectionMagnitude(std::uint16_t w);
std::uint16_t EncodeDirectionMagnitude(std::int32_t v);

// "Jog:[p]" + value and the like; nothing in the modes that are not jogged.
std::optional<std::string> JogLabel(TDXCtrlMode mode, std::int32_t value);
// The first series' title in a mode; nothing where the title stays.
std::optional<std::string> GoalSeriesTitle(TDXCtrlMode mode);
inline constexpr const char* kGoalPositionTitle = "Goal Position";

}  // namespace korven::monitors
