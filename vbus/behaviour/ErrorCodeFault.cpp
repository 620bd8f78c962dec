/*
 * Turns hardware error bits into a single error code and keeps that code, its history and the
 * controller state in device memory. The constructor looks up the model's items once; without an
 * "Error Code" item no fault can be recorded or stand. The object holds no fault itself, so
 * codeOf, raise, standing and publish work together through the memory passed in.
 */
#include "ErrorCodeFault.h"

#include <array>
#include <string>
#include <utility>

namespace korven::vbus {
namespace {

// Hardware error bits and the Error Code of the same fault.
constexpr std::array<std::pair<std::uint8_t, int>, 5> kCodeOfBit{{
    {0x01, 1},   // input voltage: over voltage
    {0x02, 14},  // hall sensor
    {0x04, 4},   // overheating: motor overheating
    {0x08, 13},  // motor encoder: encoder IC
    {0x20, 5},   // overload
}};

// Controller State values.
constexpr std::uint8_t kTorqueOff = 2, kDynamicBrake = 3, kRunning = 5, kFault = 8;
constexpr std::uint8_t kDynamicBrakeBit = 0x40;

}  // namespace

ErrorCodeFault::ErrorCodeFault(const ServoModel& model)
    : code_(model.find("Error Code")), state_(model.find("Controller State")) {
    // Collects the numbered items from 1 up to the first missing number, so the history is as long
    // as the model's table makes it.
    for (int n = 1;; ++n) {
        const ServoItem* h = model.find("Error Code History " + std::to_string(n));
        if (h == nullptr) break;
        history_.push_back(h);
    }
}

std::optional<int> ErrorCodeFault::codeOf(std::uint8_t bits) const {
    if (code_ == nullptr || code_->list == nullptr) return std::nullopt;
    // The match is exact: 0x20 gives 5 if the model lists that code, while 0x21 gives nothing.
    for (const auto& [bit, code] : kCodeOfBit)
        if (bits == bit && code_->list->find(code) != nullptr) return code;
    return std::nullopt;
}

void ErrorCodeFault::raise(DeviceMemory& m, int code) const {
    if (code_ == nullptr) return;
    // Shifts from the oldest slot down so that no code is overwritten before it is copied. With
    // code 5 and history 4, 0, raising 1 leaves code 1 and history 5, 4.
    for (std::size_t i = history_.size(); i-- > 1;) m.setU8(history_[i]->address, m.u8(history_[i - 1]->address));
    if (!history_.empty()) m.setU8(history_.front()->address, m.u8(code_->address));
    m.setU8(code_->address, static_cast<std::uint8_t>(code));
}

bool ErrorCodeFault::standing(const DeviceMemory& m) const { return code_ != nullptr && m.u8(code_->address) != 0; }

bool ErrorCodeFault::holdsTorqueOff(const DeviceMemory& m) const {
    if (!standing(m)) return false;
    const ServoValueMeaning* meaning = code_->list != nullptr ? code_->list->find(m.u8(code_->address)) : nullptr;
    // A code without a known meaning counts as holding torque off.
    return meaning == nullptr || meaning->meaning.find("torque stays on") == std::string::npos;
}

void ErrorCodeFault::clear(DeviceMemory& m) const {
    if (code_ != nullptr) m.setU8(code_->address, 0);
}

void ErrorCodeFault::publish(DeviceMemory& m, bool torqueOn, std::uint8_t driveMode) const {
    if (state_ == nullptr) return;
    std::uint8_t state = torqueOn ? kRunning : ((driveMode & kDynamicBrakeBit) != 0 ? kDynamicBrake : kTorqueOff);
    if (holdsTorqueOff(m)) state = kFault;
    m.setU8(state_->address, state);
}

}  // namespace korven::vbus
