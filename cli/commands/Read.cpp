// read: Read All of one device, then every visible row of its table as the grid shows it. The port stays
// at the rate given: the tool does not follow the device's baud register on its own.

#include "Commands.h"
#include "cli/CliError.h"
#include "DeviceCommand.h"

namespace korven::cli {

int RunRead(const Invocation& inv, std::ostream& out, std::ostream& /*err*/) {
    const int generation = ProtocolOption(inv);
    const std::uint32_t rate = *BaudOption(inv, true);
    const int id = IdOption(inv);
    OffsetOption(inv);
    inv.require("port");

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, rate);
    ops::DeviceSession view(generation, inv.has("over3m"));
    ReadDeviceOrFail(view, conn, id);

    RecordOutput output(out, inv.json);
    for (int r = 1; r <= view.table().visibleRows(); ++r) output.write(GridRowRecord(view, r));
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
