// backup: the settings of a bus saved to one file. The devices are those named by --id at --baud, or
// every device a scan finds (at --baud, at each of --rates, or over the generation's sweep; --ids and
// --id narrow the IDs pinged); each is read whole (Read All) and the file is written atomically. Nothing
// is written when no device is found or one of them cannot be read. An ID given twice is read once. The
// output path is checked before the bus is touched; Ctrl-C while the file is written waits for the write
// to end, so the path holds the old file or the new one whole.

#include "cli/CliError.h"
#include "cli/ShownText.h"
#include "Commands.h"
#include "DeviceCommand.h"
#include "ScanPass.h"
#include "SettingsCommand.h"
#include "app/settings/OutputFile.h"
#include "cli/StatusText.h"
#include "cli/StopSignals.h"
#include "ops/backup/BackupRun.h"

#include <algorithm>

namespace korven::cli {

int RunBackup(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const int generation = ProtocolOption(inv);
    ScanScope scope = ScanScopeOption(inv);
    OffsetOption(inv);
    inv.require("port");
    const std::string path = inv.require("out");
    std::vector<int> ids;
    for (const std::string& text : inv.getAll("id")) {
        const auto id = ParseDecimal(text, 0, 253);
        if (!id) throw UsageError("--id must be a device ID from 0 to 253, not '" + text + "'.");
        if (std::find(ids.begin(), ids.end(), static_cast<int>(*id)) == ids.end()) ids.push_back(static_cast<int>(*id));
    }
    if (!ids.empty() && inv.has("ids")) throw UsageError("Give either --id or --ids, not both.");
    if (const auto problem = OutputPathProblem(path)) throw FileError(*problem + ".");

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, ScanFirstRate(generation, scope));
    std::vector<ops::DeviceLocation> devices;
    std::string damaged;  // IDs whose replies came damaged
    if (!ids.empty() && inv.has("baud")) {
        for (const int id : ids) devices.push_back({id, scope.rates.front(), 0});
    } else {
        if (!ids.empty()) {
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            scope.ids = ids;
        }
        ScanBus(
            conn, scope,
            [&](const ScanFound& f) {
                if (f.model != "???") devices.push_back({f.id, f.rate, f.modelNumber});
            },
            {},
            [&](std::uint32_t rate, int id, std::uint16_t status) {
                damaged += " ID " + std::to_string(id) + " at " + std::to_string(rate) +
                           " bit/s answered, but not listed: " + StatusText(generation, status) + ".";
            });
    }
    if (devices.empty())
        throw BusFailure("No device was found on " + conn.path() + "; nothing was saved." + damaged);
    if (!damaged.empty()) err << "korven-cli:" << Shown(damaged) << " The file holds the devices listed.\n";

    CommandPort port(conn);
    ops::BackupFile file = ops::NewBackupFile(generation);
    std::string failures;
    for (ops::DeviceBackup& b : ops::BackupDevices(port, devices, scope.over3m, {}, StatusWords(generation, &conn))) {
        if (b.saved)
            file.devices.push_back(std::move(*b.saved));
        else
            failures += (failures.empty() ? "" : " ") + b.failure;
    }
    if (!failures.empty()) throw BusFailure(failures + " Nothing was saved.");
    int signal = 0;
    {
        StopSignals signals;
        try {
            ops::WriteBackupFile(path, file);
        } catch (const ops::BackupFileError& e) {
            throw FileError(e.what());
        }
        signal = signals.received();
    }

    RecordOutput output(out, inv.json);
    for (const ops::SavedDevice& s : file.devices)
        output.write({{"id", std::int64_t{s.id}},
                      {"model", s.modelName},
                      {"rate", std::int64_t{s.rate}},
                      {"firmware", std::int64_t{s.firmware}},
                      {"rows", static_cast<std::int64_t>(s.rows.size())}});
    output.finish();
    return signal != 0 ? StopSignals::exitStatus(signal) : kExitOk;
}

}  // namespace korven::cli
