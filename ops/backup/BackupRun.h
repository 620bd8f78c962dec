#pragma once
// Reading devices for a backup, a compare or a restore: the port moved to each device's rate, Read All
// of its whole table.

#include "ops/backup/BackupFile.h"
#include "ops/device/DevicePort.h"
#include "ops/device/DeviceSession.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korven::ops {

struct DeviceLocation {
    int id = 0;
    std::uint32_t rate = 0;
    std::uint16_t model = 0;  // when known (scan, file): its table is selected first, so one read does
};

struct DeviceRead {
    std::optional<DeviceSession> device;  // set when the read succeeded
    std::string failure;                   // otherwise, in plain words
};

// Moves the port to the location's rate and reads the device whole (Read All).
DeviceRead ReadDeviceAt(DevicePort& port, DeviceLocation where, bool over3m,
                        const std::function<std::string(std::uint16_t)>& statusText = {});

struct DeviceBackup {
    DeviceLocation where;
    std::optional<SavedDevice> saved;
    std::string failure;
};

// Called before each device; false stops the backup there.
using BackupProgress = std::function<bool(std::size_t index, std::size_t count, const DeviceLocation& where)>;

// Reads every device, in the order given (the devices of one rate whose models have them by group reads,
// TableGroupRead.h). A device that cannot be read is reported and the others go on.
std::vector<DeviceBackup> BackupDevices(DevicePort& port, std::span<const DeviceLocation> devices, bool over3m,
                                        const BackupProgress& progress = {},
                                        const std::function<std::string(std::uint16_t)>& statusText = {});

}  // namespace korven::ops
