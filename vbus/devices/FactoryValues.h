#pragma once
// The factory image of a simulated device: the values its registers hold when it leaves the factory
// (and again after a factory reset). Identity rows carry the model number, a firmware version, and the
// factory ID and baud-rate code of the model; the other rows carry sensible values per model family
// (limits, voltages, temperatures, gains, sensor settings). Measured rows get a resting start value.

#include "DeviceMemory.h"

#include <cstdint>

namespace korven::vbus {

// Fills `memory` (sized for the model's control table under `generation`) with the factory values.
void ApplyFactoryValues(DeviceMemory& memory, int generation, std::uint16_t model);

// The factory ID and baud-rate code of a model.
int FactoryId(int generation, std::uint16_t model);
int FactoryBaudCode(int generation, std::uint16_t model);

// The firmware version the simulated model reports.
std::uint8_t FirmwareVersion(int generation, std::uint16_t model);

// Nominal supply voltage of the model in 0.1 V (what "Present Voltage" hovers around).
int NominalVoltageTenths(int generation, std::uint16_t model);

}  // namespace korven::vbus
