#pragma once
// Confirming what answered at an ID: the model number is read with generous windows, a few times, and
// every reply is listened to its end and beyond, so that two devices sharing the ID show themselves by
// damaged or doubled replies. Only repeated signs make a conflict; a single damaged reply is taken as
// noise and read again.

#include "LineProbe.h"

#include "catalogue/registry/DeviceRegistry.h"

#include <cstdint>
#include <optional>

namespace korven::discovery {

struct DeviceCheck {
    enum class Kind { Absent, Device, Conflict };
    Kind kind = Kind::Absent;
    std::optional<std::uint16_t> model;  // a conflict has one only when every clean reply agreed
    // The registry's entry of the model; nullptr for a protocol 2.0 model the catalogue does not know.
    const DeviceModel* device = nullptr;
    int generation = 1;                  // 1, 2 or 3: the generation whose scan lists it
    std::optional<std::uint8_t> baudCode;
    std::uint32_t rate = 0;              // its exact rate from its baud register (else the probe rate)
};

DeviceCheck CheckDevice(LineProbe& probe, Family family, std::uint8_t id);

// The generation a device heard speaking `family` is listed under: its entry's, else 1 for protocol 1.0
// and 2 for an unknown protocol 2.0 model.
int GenerationOf(Family family, const DeviceModel* device);
// The code of the model that stands for `rate` (each rate as the registry rounds it; else the nearest
// within the tolerance, so that 57600 finds 57143), or nothing.
std::optional<std::uint8_t> RateCode(const DeviceModel& device, std::uint32_t rate);

}  // namespace korven::discovery
