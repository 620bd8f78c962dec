/*
 * Reads devices and turns each session into the form a file stores. ReadDeviceAt handles a single
 * location, while BackupDevices draws its reads from one TableGroupRead built over the whole list.
 * A failed read becomes text in that device's result, and the loop goes on.
 */
#include "ops/backup/BackupRun.h"

#include "ops/backup/TableGroupRead.h"

namespace korven::ops {

DeviceRead ReadDeviceAt(DevicePort& port, DeviceLocation where, bool over3m,
                        const std::function<std::string(std::uint16_t)>& statusText) {
    DeviceRead out;
    // The rate is changed only if it differs, and the port stays at the new rate afterwards.
    if (port.rate() != where.rate && !port.setRate(where.rate)) {
        out.failure = "Cannot change baudrate to " + std::to_string(where.rate) + "[bps].";
        return out;
    }
    DeviceSession device(port.generation(), over3m, where.model);
    const ReadAllResult r = device.readAll(port.bus(), port.handle(), static_cast<std::uint8_t>(where.id));
    if (!r.ok) {
        out.failure = "Cannot read the control table of device " + std::to_string(where.id) + " at " +
                      std::to_string(where.rate) + " bit/s: " +
                      (statusText ? statusText(r.status) : "status " + std::to_string(r.status)) + ".";
        return out;
    }
    out.device = std::move(device);
    return out;
}

std::vector<DeviceBackup> BackupDevices(DevicePort& port, std::span<const DeviceLocation> devices, bool over3m,
                                        const BackupProgress& progress,
                                        const std::function<std::string(std::uint16_t)>& statusText) {
    std::vector<DeviceBackup> out;
    TableGroupRead reads(port, devices, over3m);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // A stop leaves the result shorter than the list of devices, which is how BackupBusToFile
        // recognises it.
        if (progress && !progress(i, devices.size(), devices[i])) break;
        DeviceBackup b{devices[i], std::nullopt, {}};
        DeviceRead r = reads.read(i, statusText);
        if (r.device)
            b.saved = SaveDevice(*r.device, devices[i].id, devices[i].rate);
        else
            b.failure = std::move(r.failure);
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace korven::ops
