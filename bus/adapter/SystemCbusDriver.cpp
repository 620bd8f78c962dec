#include "SystemCbusDriver.h"

#include "GpioCbus.h"
#include "LibFtdiCbus.h"

#include <utility>

namespace korven::adapter {

SystemCbusDriver::SystemCbusDriver(std::filesystem::path sysfsRoot, std::filesystem::path devRoot)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {}

bool SystemCbusDriver::Usable() { return LibFtdiUsable(); }

std::vector<FtdiChip> SystemCbusDriver::Chips() {
    auto chips = ListFtdiChips(sysfsRoot_, devRoot_);
    // Keep the GPIO chip only when it really is the CBUS chip of ftdi_sio.
    for (auto& chip : chips)
        if (chip.gpioChip && !IsFtdiCbusGpioChip(*chip.gpioChip)) chip.gpioChip.reset();
    return chips;
}

bool SystemCbusDriver::DisturbsSerialPorts(const FtdiChip& chip) { return !chip.gpioChip && !chip.ttyNames.empty(); }

bool SystemCbusDriver::SetBitMode(const FtdiChip& chip, std::uint8_t mask) {
    if (chip.gpioChip) return SetCbusOutputs(*chip.gpioChip, mask);
    return LibFtdiSetCbusBitMode(chip.usb.busNumber, chip.usb.deviceNumber, mask);
}

std::optional<std::uint8_t> SystemCbusDriver::ReadPins(const FtdiChip& chip) {
    if (chip.gpioChip) return ReadCbus3(*chip.gpioChip);
    return LibFtdiReadPins(chip.usb.busNumber, chip.usb.deviceNumber);
}

}  // namespace korven::adapter
