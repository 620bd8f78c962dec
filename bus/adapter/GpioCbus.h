#pragma once
// CBUS pins through the GPIO lines the kernel's ftdi_sio driver offers (GPIO character device,
// version 2 interface). The driver keeps the serial port running while it switches the pins, so an
// open port is not disturbed. Only pins the chip's EEPROM configures as I/O are offered as lines.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace korven::adapter {

// The GPIO chip at `chipDevice` ("/dev/gpiochipN") is the CBUS chip of an FTDI adapter.
bool IsFtdiCbusGpioChip(const std::filesystem::path& chipDevice);

// Drives the pins the bit-bang `mask` makes outputs (upper four bits) to the levels of its lower four
// bits. Pins the mask leaves as inputs are not touched, and a mask without outputs is refused: the
// driver decides their direction itself.
bool SetCbusOutputs(const std::filesystem::path& chipDevice, std::uint8_t mask);

// Whether CBUS3 is an output now, looked up without requesting the line; nothing when it cannot be.
std::optional<bool> cbus3IsOutput(const std::filesystem::path& chipDevice);

// The level of CBUS3 as bit 3 (other bits 0); the line's direction is left as it is.
std::optional<std::uint8_t> ReadCbus3(const std::filesystem::path& chipDevice);

}  // namespace korven::adapter
