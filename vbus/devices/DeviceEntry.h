#pragma once
// How a simulated device is named on the command line, in a device file and on the control socket:
//   MODEL:ID:BAUDCODE:GEN[:fault=drop|corrupt|delay=MS|dup|early]
// MODEL is a model number (0..65535) or a catalogue name such as "AX-12"; ID is 0..253 under generation 1
// and 0..252 under generations 2 and 3; BAUDCODE must stand for a rate under the generation (and model);
// GEN is 1, 2 or 3.

#include "Fault.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korven::vbus {

struct DeviceEntry {
    std::uint16_t model = 0;
    int id = 1;
    int baudCode = 1;
    int generation = 1;
    Fault fault;

    bool operator==(const DeviceEntry&) const = default;
};

std::optional<DeviceEntry> ParseDeviceEntry(std::string_view text, std::string& error);
// MODEL:ID:BAUDCODE:GEN with the model as a number, plus ":fault=..." when a fault is set.
std::string FormatDeviceEntry(const DeviceEntry& entry);

// Largest ID a device may take under a generation (254 is the broadcast ID; 253 is reserved under
// generations 2 and 3).
constexpr int MaxDeviceId(int generation) { return generation == 1 ? 253 : 252; }

}  // namespace korven::vbus
