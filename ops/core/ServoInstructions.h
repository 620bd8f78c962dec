#pragma once
// Instructions of Protocol 2.0 servos that the bus library has no entry for: Reboot (0x08), which a hardware
// error such as overload clears only by, and Factory Reset (0x06) with its option (all, all but the ID, all
// but the ID and the rate). Each is one instruction packet sent with TxPacket and its status packet taken
// with RxPacket.

#include "bus/binding/BusLibrary.h"

#include <cstdint>
#include <string>

namespace korven {

inline constexpr std::uint8_t kInstructionReboot = 0x08;

// The options of Factory Reset, as the parameter byte says them.
enum class ServoResetScope : std::uint8_t { All = 0xFF, AllButId = 0x01, AllButIdAndRate = 0x02 };

struct ServoInstructionResult {
    bool ok = false;            // the device answered with no error
    bool answered = false;      // a status packet of the device arrived
    std::uint16_t status = 0;   // the status word of the exchange (the reply's error byte when it arrived)
};

// Reboot of device `id` (not the broadcast ID). The device answers before it restarts.
ServoInstructionResult RebootServo(const BusEntries& bus, VarnelHandle handle, std::uint8_t id);
// Factory Reset of device `id` with its option.
ServoInstructionResult ResetServo(const BusEntries& bus, VarnelHandle handle, std::uint8_t id, ServoResetScope scope);

// "all", "all but the ID", "all but the ID and the rate".
std::string ServoResetScopeText(ServoResetScope scope);

}  // namespace korven
