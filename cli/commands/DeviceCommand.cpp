/*
 * Gives one-device commands their shared steps: it opens the port and sets the time-out offset,
 * runs Read All, turning a failure into a thrown BusFailure, and builds output records from grid
 * rows. The port must be open before the read, and rows are taken after it.
 */
#include "DeviceCommand.h"

#include "cli/CliError.h"
#include "cli/PortLookup.h"
#include "cli/StatusText.h"
#include "app/settings/KorvenSettings.h"

namespace korven::cli {

void OpenCommandPort(BusConnection& conn, const Invocation& inv, std::uint32_t rate) {
    OpenCommandPort(conn, inv, inv.require("port"), rate);
}

void OpenCommandPort(BusConnection& conn, const Invocation& inv, const std::string& name, std::uint32_t rate) {
    conn.open(ResolvePortPath(name), rate);
    conn.setTimeOutOffset(OffsetOption(inv).value_or(kDefaultTimeoutOffset));
}

void ReadDeviceOrFail(ops::DeviceSession& view, const BusConnection& conn, int id) {
    // Read All is pressed again once when its first read got no reply (see DeviceSession::readAll).
    const ReadAllResult r = view.readAll(conn.bus(), conn.handle(), static_cast<std::uint8_t>(id));
    if (!r.ok)
        throw BusFailure("Cannot read the control table of device " + std::to_string(id) + " at " +
                         std::to_string(conn.rate()) + " bit/s: " + StatusText(conn.generation(), r.status, &conn) + ".");
}

// The two lookups use different keys: the caption is found by the row's table address, the text by
// the grid row number itself. RunRead passes rows 1 to visibleRows().
Record GridRowRecord(const ops::DeviceSession& view, int gridRow) {
    const WorkingTable& t = view.table();
    const int address = t.addressOfGridRow(gridRow);
    return {
        {"address", std::int64_t{address}},
        {"caption", std::string(t.rows[static_cast<std::size_t>(address)].Caption)},
        {"text", view.grid().text(gridRow)},
    };
}

}  // namespace korven::cli
