#pragma once
// A servo that reports a fault as one number, "Error Code" (the Y series), rather than as bits of "Hardware
// Error Status": the code of the newest fault, the codes before it in "Error Code History 1".."16" (newest
// first), and the drive's state in "Controller State". Faults raised from outside arrive as the hardware error
// bits every other servo knows (voltage 0x01, hall sensor 0x02, overheating 0x04, encoder 0x08, overload 0x20)
// and become the code of the same fault. A fault whose meaning says the torque stays on leaves it on; every
// other one turns torque off while it stands. A restart clears the code (the history is kept in RAM and goes
// back to its factory values then, as every RAM item does).

#include "vbus/devices/DeviceMemory.h"

#include "catalogue/servo/ServoFacts.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korven::vbus {

class ErrorCodeFault {
public:
    explicit ErrorCodeFault(const ServoModel& model);

    // The model reports its faults this way.
    explicit operator bool() const { return code_ != nullptr; }

    // The code a hardware error bit stands for on this model, or nothing (several bits: nothing).
    std::optional<int> codeOf(std::uint8_t bits) const;
    // Records the fault `code` as the newest.
    void raise(DeviceMemory& m, int code) const;
    // A fault stands; it keeps torque off.
    bool standing(const DeviceMemory& m) const;
    bool holdsTorqueOff(const DeviceMemory& m) const;
    void clear(DeviceMemory& m) const;
    // Controller State after a step: fault, running, or off (dynamic brake when Drive Mode asks for it).
    void publish(DeviceMemory& m, bool torqueOn, std::uint8_t driveMode) const;

private:
    const ServoItem* code_ = nullptr;
    const ServoItem* state_ = nullptr;
    std::vector<const ServoItem*> history_;
};

}  // namespace korven::vbus
