#include "SystemCbusDriver.h"

#include "GpioCbus.h"
#include "LibFtdiCbus.h"
#include "bus/ports/PortOpenDiagnosis.h"

#include <algorithm>

#include <utility>

namespace korven::adapter {

SystemCbusDriver::SystemCbusDriver(std::filesystem::path sysfsRoot, std::filesystem::path devRoot)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {}

bool SystemCbusDriver::usable() { return LibFtdiUsable(); }

std::vector<FtdiChip> SystemCbusDriver::chips() {
    auto chips = ListFtdiChips(sysfsRoot_, devRoot_);
    // Keep the GPIO chip only when it really is the CBUS chip of ftdi_sio.
    for (auto& chip : chips)
        if (chip.gpioChip && !IsFtdiCbusGpioChip(*chip.gpioChip)) chip.gpioChip.reset();
    return chips;
}

bool SystemCbusDriver::disturbsSerialPorts(const FtdiChip& chip) { return !chip.gpioChip && !chip.ttyNames.empty(); }

bool SystemCbusDriver::portsInUse(const FtdiChip& chip) {
    return std::any_of(chip.ttyNames.begin(), chip.ttyNames.end(),
                       [this](const std::string& name) { return ports::portInUse(devRoot_ / name); });
}

bool SystemCbusDriver::readChangesPins(const FtdiChip& chip) {
    // CBUS3 an output: the driver was put in CBUS mode since it bound the chip, so a request leaves the
    // pins alone. Otherwise (or when the line cannot be looked at) the first request would reset them.
    if (!chip.gpioChip) return false;
    return !cbus3IsOutput(*chip.gpioChip).value_or(false);
}

bool SystemCbusDriver::setBitMode(const FtdiChip& chip, std::uint8_t mask) {
    if (chip.gpioChip) return SetCbusOutputs(*chip.gpioChip, mask);
    return LibFtdiSetCbusBitMode(chip.usb.busNumber, chip.usb.deviceNumber, mask);
}

std::optional<std::uint8_t> SystemCbusDriver::readPins(const FtdiChip& chip) {
    if (chip.gpioChip) return ReadCbus3(*chip.gpioChip);
    return LibFtdiReadPins(chip.usb.busNumber, chip.usb.deviceNumber);
}

}  // namespace korven::adapter
