// write: the grid's cell edit without the grid. The device is read first (Read All) so that its own
// table, with the adjustments of its model and control mode, decides what the address holds; the typed
// text is parsed and limited as the editor of that item does; the item's bytes go out in one block write
// of its width; then the item is read back and its value text printed.
//
// After a successful write the tool follows the device as the window does: a new ID (or a new baud code
// the window follows) is where the read-back goes. The address must start a visible item; read-only items
// are refused before anything is sent, as the grid never opens an editor on them. Both are usage errors.
// A value outside what the item allows is refused too (exit 2, the allowed values named) unless --clamp
// asks for the grid's way, which writes the nearest allowed value. Before a new ID or rate is written the
// tool makes sure no other device answers where the device would go, and refuses with nothing written if
// one does. --item names the item by its caption instead of --address (catalogue/ItemCaption).

#include "cli/CliError.h"
#include "catalogue/ItemCaption.h"
#include "catalogue/ModelTable.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/servo/ServoRows.h"
#include "cli/StatusText.h"
#include "Commands.h"
#include "DeviceCommand.h"
#include "ListChoice.h"
#include "grid/rules/EditRules.h"
#include "grid/rules/ValueText.h"
#include "ops/core/IdCollision.h"
#include "ops/rules/ScanRules.h"

#include <chrono>
#include <thread>
#include <vector>

namespace korven::cli {
namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeReadBack = 100ms;

std::string itemName(int address, const TMemMapInfo& row) {
    return "address " + std::to_string(address) + " (" + std::string(row.Caption) + ")";
}

// The grid row of the item that starts at `address`, or a usage error.
int itemRow(const DeviceView& view, int address) {
    const WorkingTable& t = view.table();
    const std::string model = std::string(LookupModelName(t.deviceType)) + " (model " + std::to_string(t.deviceType) + ")";
    if (address >= t.size())
        throw UsageError("Address " + std::to_string(address) + " is beyond the control table of " + model +
                         ", which ends at address " + std::to_string(t.size() - 1) + ".");
    const TMemMapInfo& row = t.rows[static_cast<std::size_t>(address)];
    const int r = row.realrow;
    if (r < 1 || static_cast<std::size_t>(r) >= t.gridSpan.size() || t.gridSpan[static_cast<std::size_t>(r)] == 0)
        throw UsageError("Address " + std::to_string(address) + " of " + model +
                         " is not the first address of a shown item.");
    if (row.ItemsDest == dsROM) throw UsageError("The item at " + itemName(address, row) + " is read-only.");
    return r;
}

// The first address of the item a caption names in the device's own table, or a usage error.
int itemAddress(const DeviceView& view, const std::string& caption) {
    const ItemCaptionMatch match = FindItemByCaption(view.table(), caption);
    if (!match)
        throw UsageError("--item: " + match.error + " in the control table of " +
                         std::string(LookupModelName(view.table().deviceType)) + ".");
    return match.address;
}

// A servo locks its EEPROM area while torque is on and refuses the write: say so, and how to switch it off,
// before anything is sent.
void refuseLockedEeprom(const DeviceView& view, int id, int address, const TMemMapInfo& row) {
    const ServoModel* servo = ServoFactsOf(view.table().generation, view.table().deviceType);
    if (servo == nullptr || row.Item == nullptr) return;
    const auto& image = view.image().bytes;
    if (!ServoEepromLocked(*servo, *row.Item, std::span<const std::uint8_t>(image.data(), image.size()))) return;
    const ServoItem* torque = ServoTorqueItem(*servo);
    throw CliError(kExitBusFailure,
                   "The item at " + itemName(address, row) + " is in the EEPROM area, which device " +
                       std::to_string(id) + " locks while torque is on (" + torque->caption + " at address " +
                       std::to_string(torque->address) + " is on). Nothing was written. Switch torque off first (write 0 to " +
                       "address " + std::to_string(torque->address) + "), then write the item again.");
}

// "0 to 150", or the values of the item's set ("0 to 249, 252").
std::string allowedText(const TMemMapInfo& row) {
    if (row.SetConcrete.empty()) return std::to_string(row.MinValue) + " to " + std::to_string(row.MaxValue);
    std::string out;
    for (int v = 0; v <= 255; ++v) {
        if (!row.SetConcrete.contains(static_cast<std::uint64_t>(v))) continue;
        int last = v;
        while (last < 255 && row.SetConcrete.contains(static_cast<std::uint64_t>(last + 1))) ++last;
        out += (out.empty() ? "" : ", ") + std::to_string(v) + (last > v ? " to " + std::to_string(last) : "");
        v = last;
    }
    return out;
}

// Where the device answers once `bytes` are written at `address`: the ID and rate it follows to.
struct Destination {
    int id;
    std::uint32_t rate;
};

Destination destinationAfter(const DeviceView& view, int generation, int id, std::uint32_t rate, int address,
                             const std::vector<std::uint8_t>& bytes) {
    DeviceView after = view;
    const DeviceFollowUp follow = after.apply(bytes, address, false);
    Destination d{follow.targetId.value_or(id), follow.rate.value_or(rate)};
    // A rate code the window does not follow still moves the device: to where a scan would find it.
    const WorkingTable& t = view.table();
    if (!follow.rate && address == DeviceOf(t.generation, t.deviceType).identity.rateAddress && !bytes.empty())
        d.rate = FollowRate(generation, view.modelWord(), bytes[0]).value_or(ExpectedRate(generation, after.image()));
    return d;
}

}  // namespace

int RunWrite(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const int generation = ProtocolOption(inv);
    const std::uint32_t rate = *BaudOption(inv, true);
    const int id = IdOption(inv);
    const auto caption = inv.get("item");
    if (caption && inv.has("address")) throw UsageError("Give either --address or --item, not both.");
    const int givenAddress = caption ? -1 : AddressOption(inv);  // -1: named by --item
    OffsetOption(inv);
    inv.require("port");
    const std::string& typed = inv.arguments.front();

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, rate);
    DeviceView view(generation, inv.has("over3m"));
    ReadDeviceOrFail(view, conn, id);
    const int address = caption ? itemAddress(view, *caption) : givenAddress;

    const int gridRow = itemRow(view, address);
    const TMemMapInfo row = view.table().rows[static_cast<std::size_t>(address)];
    const int width = view.table().gridSpan[static_cast<std::size_t>(gridRow)];
    refuseLockedEeprom(view, id, address, row);

    std::string text = typed;
    if (row.EditType == edList) {
        const auto entry = ListChoice(row, width, typed);
        if (!entry)
            throw UsageError("'" + typed + "' is not an entry of the list of " + itemName(address, row) + ". " +
                             ListChoiceHint(row, width));
        text = *entry;
    }
    const auto prepared = PrepareWrite(row, width, text);
    if (!prepared) throw UsageError("Cannot read '" + typed + "' as a value of " + itemName(address, row) + ".");
    if (prepared->beeps > 0) {
        const std::string nearest = ValueText(row, prepared->bytes, {.engineeringSuffix = false});
        if (!inv.has("clamp"))
            throw UsageError("'" + typed + "' is outside what " + itemName(address, row) + " allows (" +
                             allowedText(row) + "); nothing was written. Give --clamp to write " + nearest +
                             " instead.");
        err << "korven-cli: '" << typed << "' is outside what " << itemName(address, row) << " allows; " << nearest
            << " is written instead.\n";
    }

    // A new ID or rate: nothing else may answer there, or both devices would take this and every later write.
    const Destination to = destinationAfter(view, generation, id, rate, address, prepared->bytes);
    if (MoveNeedsCheck(id, rate, to.id, to.rate)) {
        if (to.rate != conn.rate() && !conn.setRate(to.rate))
            throw BusFailure("Cannot look for other devices at " + std::to_string(to.rate) +
                             " bit/s: Cannot change baudrate to " + std::to_string(to.rate) + "[bps].");
        const auto occupant = OccupantAt(conn.bus(), conn.handle(), to.id);
        if (conn.rate() != rate && !conn.setRate(rate))
            throw BusFailure("Cannot change baudrate to " + std::to_string(rate) + "[bps].");
        if (occupant)
            throw BusFailure("Refused: " + OccupiedText(to.id, to.rate, *occupant) +
                             "; two devices on one ID would both take the writes. Nothing was written.");
    }

    const BusEntries& bus = conn.bus();
    std::uint16_t status = 0;
    std::vector<std::uint8_t> back(static_cast<std::size_t>(width));
    const auto readBack = [&](int toId) {
        return bus.ReadBlockData(conn.handle(), static_cast<std::uint8_t>(toId), static_cast<std::uint16_t>(address),
                                 back.data(), width, &status) != 0;
    };

    if (bus.WriteBlockData(conn.handle(), static_cast<std::uint8_t>(id), static_cast<std::uint16_t>(address),
                           prepared->bytes.data(), width, &status) == 0) {
        const std::string why = StatusText(generation, status);
        std::this_thread::sleep_for(kPauseBeforeReadBack);
        std::string holds;
        if (readBack(id)) {
            view.apply(back, address, true);
            holds = " The device holds " + view.grid().text(gridRow) + ".";
        }
        throw BusFailure("Cannot write " + itemName(address, row) + " of device " + std::to_string(id) + ": " + why +
                         "." + holds);
    }

    const DeviceFollowUp follow = view.apply(prepared->bytes, address, false);
    const int nowId = follow.targetId.value_or(id);
    if (follow.rate && *follow.rate != conn.rate() && !conn.setRate(*follow.rate))
        throw BusFailure("The value was written, but the port cannot follow the device: Cannot change baudrate to " +
                         std::to_string(*follow.rate) + "[bps].");
    if (!readBack(nowId))
        throw BusFailure("The value was written, but reading it back from device " + std::to_string(nowId) +
                         " failed: " + StatusText(generation, status) + ".");
    view.apply(back, address, true);

    RecordOutput output(out, inv.json);
    output.write(GridRowRecord(view, gridRow));
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
