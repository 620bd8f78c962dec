#pragma once
// The devices of a bus saved to one file: each read whole where it was found, the file written atomically
// only when every device was read (a file that silently lacks a device would restore a bus without it).

#include "ops/backup/BackupRun.h"

#include <filesystem>
#include <span>
#include <string>

namespace korven::ops {

struct BusBackupResult {
    bool saved = false;
    bool stopped = false;
    std::size_t devices = 0;  // devices in the file
    std::string message;      // what happened, in plain words
};

BusBackupResult BackupBusToFile(DevicePort& port, std::span<const DeviceLocation> devices, bool over3m,
                                const std::filesystem::path& path, const BackupProgress& progress = {},
                                const std::function<std::string(std::uint16_t)>& statusText = {});

}  // namespace korven::ops
