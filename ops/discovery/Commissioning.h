#pragma once
// Commissioning factory-fresh devices one at a time: each device plugged in answers at the factory ID
// (`from`) and rate; it gets the next free ID of the list (and the new rate), with torque off around the
// EEPROM write, and is confirmed at its new ID and rate before the next one is awaited.
//
// The ID and the rate go in one write (their rows are neighbours), so a device is never left with one of
// them changed: it either still answers at `from` or at its new ID and rate. A cancel is honoured only
// between devices. Two devices answering at `from` stop the run: they would take the same ID.

#include "DeviceCheck.h"
#include "LineProbe.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korven::discovery {

struct CommissioningOptions {
    int generation = 1;                   // 1, 2 or 3
    std::uint32_t rate = 1000000;         // where new devices answer
    std::vector<int> ids;                 // the IDs to give, in order
    int from = 1;                         // the ID new devices answer at
    std::optional<std::uint32_t> newRate; // the rate to give them (default: keep `rate`)
    std::chrono::milliseconds timeout{120000};  // waiting for a new device
    std::chrono::milliseconds poll{100};        // between looks at `from`
};

struct AssignedDevice {
    int id = 0;
    std::uint16_t model = 0;
    std::string name;
    std::uint32_t rate = 0;
};

struct CommissioningResult {
    enum class End { ListUsedUp, TimedOut, Cancelled, DoublePlug, PortLost, Failed };
    End end = End::ListUsedUp;
    std::vector<AssignedDevice> assigned;
    std::string message;  // for DoublePlug and Failed
};

struct CommissioningEvents {
    std::function<void()> waiting;                              // looking for the next device at `from`
    std::function<void(const AssignedDevice&)> assigned;
    std::function<void(const std::string&)> notice;            // e.g. a taken ID skipped
};

CommissioningResult RunCommissioning(LineProbe& probe, const CommissioningOptions& options,
                                     const std::atomic<bool>& cancel, const CommissioningEvents& events);

}  // namespace korven::discovery
