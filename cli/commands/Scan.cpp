// scan: the window's bus scan without the window. Without --baud or --rates the generation's candidate
// rates are swept from the generation's maximum, as the scan button does after "scan from the max
// baudrate?" is answered with yes; with --baud there is one pass at that rate, with --rates one pass at
// each rate in the order given. --ids limits the IDs pinged. How a pass finds and admits devices:
// ScanPass.cpp. When stderr is a terminal, a line there shows the rate and the ID being pinged. An ID
// that answers with damaged replies (a wrong checksum) cannot be listed; stderr names it, and names a device
// whose model belongs to the other Protocol 2.0 generation with the --protocol to give.

#include "cli/CliError.h"
#include "Commands.h"
#include "DeviceCommand.h"
#include "ScanPass.h"
#include "catalogue/ModelTable.h"
#include "cli/StatusText.h"

#include <unistd.h>

namespace korven::cli {

int RunScan(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const int generation = ProtocolOption(inv);
    const ScanScope scope = ScanScopeOption(inv);
    OffsetOption(inv);
    inv.require("port");

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, ScanFirstRate(generation, scope));
    RecordOutput output(out, inv.json);
    ScanProgressLine line(err);
    ScanProgress progress;
    if (::isatty(STDERR_FILENO) == 1) progress = [&](std::uint32_t rate, int id) { line.show(rate, id); };
    try {
        ScanBus(
            conn, scope,
            [&](const ScanFound& f) {
                line.clear();
                output.write({{"id", std::int64_t{f.id}}, {"model", f.model}, {"rate", std::int64_t{f.rate}}});
            },
            progress,
            [&](std::uint32_t rate, int id, std::uint16_t status) {
                line.clear();
                err << "korven-cli: ID " << id << " at " << rate << " bit/s answered, but not listed: "
                    << StatusText(generation, status) << ".\n";
            },
            [&](const ScanFound& f, int other) {
                line.clear();
                err << "korven-cli: ID " << f.id << " at " << f.rate << " bit/s answered as " << f.model
                    << ", a model of \"" << ProtocolName(other) << "\": scan with --protocol " << other
                    << " to list it with its own table.\n";
            });
    } catch (...) {
        line.clear();
        throw;
    }
    line.clear();
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
