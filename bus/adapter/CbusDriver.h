#pragma once
// The calls the terminator control makes on an FTDI chip's CBUS pins. The system's implementation
// goes through the kernel's GPIO lines or libftdi; tests put a stand-in in its place.

#include "FtdiChips.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korven::adapter {

// CBUS bit-bang mode of the chip.
inline constexpr std::uint8_t kCbusBitBangMode = 0x20;

class CbusDriver {
public:
    virtual ~CbusDriver() = default;

    // The means of reaching the chips are there (the load-time check).
    virtual bool usable() = 0;

    // The FTDI chips attached now, in a stable order (lowest first).
    virtual std::vector<FtdiChip> chips() = 0;

    // Working on `chip` takes its serial ports away from the kernel for a moment (closing any open
    // handle on them).
    virtual bool disturbsSerialPorts(const FtdiChip& chip) = 0;

    // One of the chip's serial ports is open now, by any process (this one included).
    virtual bool portsInUse(const FtdiChip& chip) = 0;

    // Reading the pins now would change them (the driver puts every CBUS pin to input on the first
    // request after it bound the chip): their state is then left unknown.
    virtual bool readChangesPins(const FtdiChip& chip) = 0;

    // Puts the chip in CBUS bit-bang mode with `mask`: the upper four bits make CBUS pins outputs, the
    // lower four give their levels.
    virtual bool setBitMode(const FtdiChip& chip, std::uint8_t mask) = 0;

    // The instantaneous level of the CBUS pins (bit n = CBUS n); nothing on failure.
    virtual std::optional<std::uint8_t> readPins(const FtdiChip& chip) = 0;

protected:
    CbusDriver() = default;
    CbusDriver(const CbusDriver&) = default;
    CbusDriver& operator=(const CbusDriver&) = default;
};

}  // namespace korven::adapter
