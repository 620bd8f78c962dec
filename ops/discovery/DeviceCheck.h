#pragma once
// Confirming what answered at an ID: the model number is read with generous windows, a few times, and
// every reply is listened to its end and beyond, so that two devices sharing the ID show themselves by
// damaged or doubled replies. Only repeated signs make a conflict; a single damaged reply is taken as
// noise and read again.

#include "LineProbe.h"

#include <cstdint>
#include <optional>

namespace korven::discovery {

struct DeviceCheck {
    enum class Kind { Absent, Device, Conflict };
    Kind kind = Kind::Absent;
    std::optional<std::uint16_t> model;  // a conflict has one only when every clean reply agreed
    int generation = 1;                  // 1, 2 or 3: the generation a user picks for it
    std::optional<std::uint8_t> baudCode;
    std::uint32_t rate = 0;              // its exact rate from its baud register (else the probe rate)
};

DeviceCheck CheckDevice(LineProbe& probe, Family family, std::uint8_t id);

// The generation of a protocol 2.0 model (3 for the PRO models of the catalogue, else 2); 1 for protocol 1.0.
int GenerationOf(Family family, std::optional<std::uint16_t> model);
// Where a generation keeps the ID; the baud-rate code follows it.
int IdAddress(int generation);
// The exact rate of a baud-rate code, or nothing.
std::optional<std::uint32_t> CodeRate(int generation, std::uint16_t model, std::uint8_t code);
// The code that stands for `rate` (each rate as CodeRate rounds it; else the nearest within the
// tolerance, so that 57600 finds 57143), or nothing.
std::optional<std::uint8_t> RateCode(int generation, std::uint16_t model, std::uint32_t rate);
// Address of the model's "Torque Enable" row, or nothing for a model without one.
std::optional<int> TorqueEnableAddress(int generation, std::uint16_t model);

}  // namespace korven::discovery
