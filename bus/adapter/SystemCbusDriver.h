#pragma once
// The system's way to the CBUS pins: the kernel's GPIO lines when ftdi_sio offers them for the chip
// (the open serial port keeps running), else libftdi with the kernel driver detached and re-attached
// around the operation.

#include "CbusDriver.h"

#include <filesystem>

namespace korven::adapter {

class SystemCbusDriver final : public CbusDriver {
public:
    explicit SystemCbusDriver(std::filesystem::path sysfsRoot = "/sys", std::filesystem::path devRoot = "/dev");

    bool usable() override;
    std::vector<FtdiChip> chips() override;
    bool disturbsSerialPorts(const FtdiChip& chip) override;
    bool portsInUse(const FtdiChip& chip) override;
    bool readChangesPins(const FtdiChip& chip) override;
    bool setBitMode(const FtdiChip& chip, std::uint8_t mask) override;
    std::optional<std::uint8_t> readPins(const FtdiChip& chip) override;

private:
    std::filesystem::path sysfsRoot_;
    std::filesystem::path devRoot_;
};

}  // namespace korven::adapter
