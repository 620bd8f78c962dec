// diff: each device of a settings file read at its ID and rate, and its settings items (writable and
// non-volatile, the grid's EEPROM class; the RAM items too with --ram) compared with the file: the saved
// text goes through the edit rules of the device's item, as a restore would write it. One record per
// item that differs: device, caption, the value in the file, the value on the device.
//
// Exit 0 when everything is equal, 3 when something differs, 1 when a device cannot be read or is of
// another model (the other devices are still compared), 2 for a usage or file error.

#include "cli/CliError.h"
#include "cli/ShownText.h"
#include "Commands.h"
#include "DeviceCommand.h"
#include "SettingsCommand.h"
#include "ops/backup/BackupRun.h"
#include "ops/backup/SettingsDiff.h"
#include "ops/backup/TableGroupRead.h"

namespace korven::cli {

int RunDiff(const Invocation& inv, std::ostream& out, std::ostream& err) {
    inv.require("port");
    OffsetOption(inv);
    const ops::BackupFile file = SettingsFileArgument(inv);
    const bool ram = inv.has("ram");
    const bool over3m = inv.has("over3m");

    BusConnection conn(file.generation);
    OpenCommandPort(conn, inv, file.devices.front().rate);
    CommandPort port(conn);
    RecordOutput output(out, inv.json);
    bool failed = false;
    bool differs = false;
    std::vector<ops::DeviceLocation> where;
    for (const ops::SavedDevice& saved : file.devices) where.push_back({saved.id, saved.rate, saved.model});
    ops::TableGroupRead reads(port, where, over3m);
    for (std::size_t i = 0; i < file.devices.size(); ++i) {
        const ops::SavedDevice& saved = file.devices[i];
        ops::DeviceRead read = reads.read(i, StatusWords(file.generation, &conn));
        if (!read.device) {
            err << "korven-cli: " << Shown(read.failure) << '\n';
            failed = true;
            continue;
        }
        if (const auto why = ops::ModelMismatch(saved, *read.device)) {
            err << "korven-cli: " << Shown(saved.name() + ": " + *why) << ".\n";
            failed = true;
            continue;
        }
        for (const ops::RowComparison& c : ops::CompareSettings(saved, *read.device, ram)) {
            if (c.equal()) continue;
            differs = true;
            output.write({{"id", std::int64_t{saved.id}},
                          {"model", saved.modelName},
                          {"rate", std::int64_t{saved.rate}},
                          {"address", std::int64_t{c.address}},
                          {"caption", c.caption},
                          {"file", c.wantedText},
                          {"device", c.deviceText}});
        }
    }
    output.finish();
    if (failed) return kExitBusFailure;
    return differs ? kExitDifferent : kExitOk;
}

}  // namespace korven::cli
