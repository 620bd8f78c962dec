/*
 * Reads the listed devices and writes one file only if all of them succeeded. An empty list, a
 * stop, a failed read or a failed write each end with saved still false and a message for the
 * user.
 */
#include "ops/backup/BusBackup.h"

namespace korven::ops {

BusBackupResult BackupBusToFile(DevicePort& port, std::span<const DeviceLocation> devices, bool over3m,
                                const std::filesystem::path& path, const BackupProgress& progress,
                                const std::function<std::string(std::uint16_t)>& statusText) {
    BusBackupResult out;
    if (devices.empty()) {
        out.message = "No device is listed; nothing was saved.";
        return out;
    }
    BackupFile file = NewBackupFile(port.generation());
    std::string failures;
    const std::vector<DeviceBackup> read = BackupDevices(port, devices, over3m, progress, statusText);
    for (const DeviceBackup& b : read) {
        if (b.saved)
            file.devices.push_back(*b.saved);
        else
            failures += (failures.empty() ? "" : "\n") + b.failure;
    }
    // A stop shows only in the shorter list. It is tested before the failures, so a stopped run is
    // reported as stopped even if an earlier device could not be read.
    if (read.size() < devices.size()) {
        out.stopped = true;
        out.message = "Stopped; nothing was saved.";
        return out;
    }
    if (!failures.empty()) {
        out.message = failures + "\nNothing was saved.";
        return out;
    }
    try {
        WriteBackupFile(path, file);
    } catch (const BackupFileError& e) {
        out.message = e.what();
        return out;
    }
    out.saved = true;
    out.devices = file.devices.size();
    out.message = "The settings of " + std::to_string(out.devices) + (out.devices == 1 ? " device" : " devices") +
                  " were saved to " + path.string() + ".";
    return out;
}

}  // namespace korven::ops
