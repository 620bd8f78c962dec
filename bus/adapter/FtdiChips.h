#pragma once
// The FTDI USB-serial chips attached now, found in the kernel's device tree.

#include "bus/ports/UsbDevice.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korven::adapter {

struct FtdiChip {
    ports::UsbDevice usb;                          // product string, bus and address, sysfs directory
    std::vector<std::string> ttyNames;             // serial ports of its interfaces ("ttyUSB0")
    std::optional<std::filesystem::path> gpioChip; // "/dev/gpiochipN" of its CBUS lines, when the kernel offers them
};

// Every USB device with FTDI's vendor ID 0403 or an interface bound to ftdi_sio, ordered by USB bus
// and address (the order stays the same while nothing is plugged in or out).
std::vector<FtdiChip> ListFtdiChips(const std::filesystem::path& sysfsRoot = "/sys",
                                    const std::filesystem::path& devRoot = "/dev");

}  // namespace korven::adapter
