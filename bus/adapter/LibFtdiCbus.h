#pragma once
// CBUS bit-bang through libftdi (USB access from user space). The kernel's serial driver has to let go
// of the chip for that: it is detached when the chip is opened and attached again when it is closed,
// which removes and re-creates the chip's serial ports in between.

#include <cstdint>
#include <optional>

namespace korven::adapter {

// libftdi and its USB library can be set up.
bool LibFtdiUsable();

// Opens the chip at USB `bus`/`address`, sets CBUS bit-bang mode with `mask`, closes it.
bool LibFtdiSetCbusBitMode(unsigned bus, unsigned address, std::uint8_t mask);

// Opens the chip at USB `bus`/`address`, reads its instantaneous pins, closes it.
std::optional<std::uint8_t> LibFtdiReadPins(unsigned bus, unsigned address);

}  // namespace korven::adapter
