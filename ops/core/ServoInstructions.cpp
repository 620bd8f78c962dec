#include "ServoInstructions.h"

#include <array>

namespace korven {
namespace {

// Protocol 2.0 status packet: FF FF FD 00 ID LENL LENH 55 ERR ...; the error number is in bits 0-6, bit 7 is
// the hardware alert (an error the device reports, not a refusal of this instruction).
constexpr int kIdAt = 4;
constexpr int kErrorAt = 8;
constexpr std::uint8_t kErrorNumberMask = 0x7F;

ServoInstructionResult exchange(const BusEntries& bus, VarnelHandle handle, std::uint8_t id, std::uint8_t instruction,
                                const std::uint8_t* params, std::int32_t count) {
    ServoInstructionResult r;
    if (bus.TxPacket == nullptr || bus.RxPacket == nullptr || id >= 0xFE) return r;
    if (bus.TxPacket(handle, id, instruction, params, count, &r.status) == 0) return r;
    std::array<std::uint8_t, 32> reply{};
    std::int32_t got = 0;
    // A time-out of 0 takes the library's reply time-out rule for a packet of this capacity.
    if (bus.RxPacket(handle, reply.data(), static_cast<std::int32_t>(reply.size()), &got, 0, &r.status) == 0) return r;
    r.answered = got > kErrorAt && reply[kIdAt] == id;
    r.ok = r.answered && (reply[kErrorAt] & kErrorNumberMask) == 0;
    return r;
}

}  // namespace

ServoInstructionResult RebootServo(const BusEntries& bus, VarnelHandle handle, std::uint8_t id) {
    return exchange(bus, handle, id, kInstructionReboot, nullptr, 0);
}

ServoInstructionResult ResetServo(const BusEntries& bus, VarnelHandle handle, std::uint8_t id, ServoResetScope scope) {
    const std::uint8_t option = static_cast<std::uint8_t>(scope);
    return exchange(bus, handle, id, VARNEL_INST_FACTORY_RESET, &option, 1);
}

std::string ServoResetScopeText(ServoResetScope scope) {
    switch (scope) {
        case ServoResetScope::All: return "all";
        case ServoResetScope::AllButId: return "all but the ID";
        case ServoResetScope::AllButIdAndRate: return "all but the ID and the rate";
    }
    return {};
}

}  // namespace korven
