// reboot: the Reboot instruction of a Protocol 2.0 device (a hardware error such as overload clears only by
// a reboot). The device is read first, so that the tool knows what it reboots; after the reboot it is read
// again and its Hardware Error Status (the Y series: its Error Code), when its table has one, is printed as the
// grid shows it.

#include "Commands.h"
#include "DeviceCommand.h"
#include "catalogue/ModelTable.h"
#include "cli/CliError.h"
#include "cli/StatusText.h"
#include "ops/core/ServoInstructions.h"

#include <chrono>
#include <thread>

namespace korven::cli {
namespace {

using namespace std::chrono_literals;

// The device restarts after its answer; it takes this long before it answers again.
constexpr auto kRestartTime = 1000ms;

}  // namespace

int RunReboot(const Invocation& inv, std::ostream& out, std::ostream& /*err*/) {
    const int generation = ProtocolOption(inv);
    const std::uint32_t rate = *BaudOption(inv, true);
    const int id = IdOption(inv);
    OffsetOption(inv);
    inv.require("port");
    if (generation == 1)
        throw UsageError("Reboot is an instruction of Protocol 2.0 devices; give --protocol 2 or 3.");

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, rate);
    ops::DeviceSession view(generation, inv.has("over3m"));
    ReadDeviceOrFail(view, conn, id);
    const std::uint16_t model = view.table().deviceType;
    const std::string name = std::string(LookupModelName(model));

    const ServoInstructionResult r = RebootServo(conn.bus(), conn.handle(), static_cast<std::uint8_t>(id));
    if (!r.ok)
        throw BusFailure("Cannot reboot device " + std::to_string(id) + " (" + name + "): " +
                         (r.answered ? "the device refused the instruction (" + StatusText(generation, r.status, &conn) + ")"
                                     : StatusText(generation, r.status, &conn)) +
                         ".");
    std::this_thread::sleep_for(kRestartTime);
    ReadDeviceOrFail(view, conn, id);

    Record record{{"id", std::int64_t{id}}, {"model", name}, {"result", std::string("rebooted")}};
    const WorkingTable& t = view.table();
    for (int row = 1; row <= t.visibleRows(); ++row) {
        const int a = t.addressOfGridRow(row);
        const std::string_view caption = t.rows[static_cast<std::size_t>(a)].Caption;
        if (caption == "Hardware Error Status") record.push_back({"hardware error status", view.grid().text(row)});
        if (caption == "Error Code") record.push_back({"error code", view.grid().text(row)});
    }
    RecordOutput output(out, inv.json);
    output.write(record);
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
