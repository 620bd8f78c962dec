#include "DeviceCommand.h"

#include "cli/CliError.h"
#include "cli/PortLookup.h"
#include "cli/StatusText.h"
#include "app/settings/KorvenSettings.h"

namespace korven::cli {

void OpenCommandPort(BusConnection& conn, const Invocation& inv, std::uint32_t rate) {
    conn.open(ResolvePortPath(inv.require("port")), rate);
    conn.setTimeOutOffset(OffsetOption(inv).value_or(kDefaultTimeoutOffset));
}

void ReadDeviceOrFail(DeviceView& view, const BusConnection& conn, int id) {
    ReadAllResult r = view.readAll(conn.bus(), conn.handle(), static_cast<std::uint8_t>(id));
    // A first read that got no reply leaves Read All on the short fall-back table even though its second
    // read then brought the model number; the window shows those rows until Read All is pressed again. The
    // tool presses it again once, so that it goes on with the device's own table.
    if (r.ok && !view.holdsOwnTable()) r = view.readAll(conn.bus(), conn.handle(), static_cast<std::uint8_t>(id));
    if (!r.ok)
        throw BusFailure("Cannot read the control table of device " + std::to_string(id) + " at " +
                         std::to_string(conn.rate()) + " bit/s: " + StatusText(conn.generation(), r.status) + ".");
}

Record GridRowRecord(const DeviceView& view, int gridRow) {
    const WorkingTable& t = view.table();
    const int address = t.addressOfGridRow(gridRow);
    return {
        {"address", std::int64_t{address}},
        {"caption", std::string(t.rows[static_cast<std::size_t>(address)].Caption)},
        {"text", view.grid().text(gridRow)},
    };
}

}  // namespace korven::cli
