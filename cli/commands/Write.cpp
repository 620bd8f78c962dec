// write: the grid's cell edit without the grid. The device is read first (Read All) so that its own
// table, with the adjustments of its model and control mode, decides what the address holds; then the
// device session writes the item as the window does (ops/device/ItemWrite), answering its questions from
// the command line: a value outside what the item allows is refused (exit 2, the allowed values named)
// unless --clamp asks for the grid's way, which writes the nearest allowed value; an EEPROM item of a
// servo whose torque is on is refused unless --torque-off switches torque off first; a new ID or rate
// where another device already answers is refused with nothing written. The item is read back after the
// write and its value text printed; a device that holds another value than the one written is a failure.
//
// After a successful write the tool follows the device as the window does: a new ID (or a new baud code
// the window follows) is where the read-back goes. The address must start a visible item; read-only items
// are refused before anything is sent, as the grid never opens an editor on them. Both are usage errors.
// --item names the item by its caption instead of --address (catalogue/ItemCaption).

#include "cli/CliError.h"
#include "catalogue/ItemCaption.h"
#include "catalogue/ModelTable.h"
#include "catalogue/servo/ServoFacts.h"
#include "cli/StatusText.h"
#include "Commands.h"
#include "DeviceCommand.h"
#include "grid/rules/ListChoice.h"
#include "grid/rules/EditRules.h"
#include "grid/rules/ValueText.h"
#include "ops/device/ItemWrite.h"

#include <ostream>
#include <string>

namespace korven::cli {
namespace {

std::string itemName(int address, const TMemMapInfo& row) {
    return "address " + std::to_string(address) + " (" + std::string(row.Caption) + ")";
}

// The grid row of the item that starts at `address`, or a usage error.
int itemRow(const ops::DeviceSession& view, int address) {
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
int itemAddress(const ops::DeviceSession& view, const std::string& caption) {
    const ItemCaptionMatch match = FindItemByCaption(view.table(), caption);
    if (!match)
        throw UsageError("--item: " + match.error + " in the control table of " +
                         std::string(LookupModelName(view.table().deviceType)) + ".");
    return match.address;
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

// The command line's answers to the write's questions.
class CommandAnswers final : public ops::ItemWriteHost {
public:
    CommandAnswers(const Invocation& inv, std::ostream& err, int address, const TMemMapInfo& row)
        : inv_(inv), err_(err), address_(address), row_(row) {}

    bool writeNearest(int, const std::string& nearest) override {
        nearest_ = nearest;
        if (!inv_.has("clamp")) return false;
        err_ << "korven-cli: '" << inv_.arguments.front() << "' is outside what " << itemName(address_, row_)
             << " allows; " << nearest << " is written instead.\n";
        return true;
    }
    bool switchTorqueOff(const TMemMapInfo&, const ServoItem& torque) override {
        torque_ = &torque;
        return inv_.has("torque-off");
    }
    bool writeOverOccupant(const std::string&) override { return false; }
    bool writeUnlooked(std::uint32_t) override { return false; }

    const std::string& nearest() const { return nearest_; }
    const ServoItem* torque() const { return torque_; }

private:
    const Invocation& inv_;
    std::ostream& err_;
    int address_;
    const TMemMapInfo& row_;
    std::string nearest_;
    const ServoItem* torque_ = nullptr;
};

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
    ops::DeviceSession view(generation, inv.has("over3m"));
    ReadDeviceOrFail(view, conn, id);
    const int address = caption ? itemAddress(view, *caption) : givenAddress;

    const int gridRow = itemRow(view, address);
    const TMemMapInfo row = view.table().rows[static_cast<std::size_t>(address)];
    const int width = view.table().gridSpan[static_cast<std::size_t>(gridRow)];

    std::string text = typed;
    if (row.EditType == edList) {
        const auto entry = ListChoice(row, width, typed);
        if (!entry)
            throw UsageError("'" + typed + "' is not an entry of the list of " + itemName(address, row) + ". " +
                             ListChoiceHint(row, width));
        text = *entry;
    }

    CommandPort port(conn);
    CommandAnswers answers(inv, err, address, row);
    const ops::ItemWriteOutcome o =
        ops::WriteItem(view, port, answers, {.id = id, .address = address, .text = text, .confirm = true});
    const std::string device = "device " + std::to_string(id);
    switch (o.result) {
        case ops::ItemWriteResult::Written:
        case ops::ItemWriteResult::ReadBackDiffers: break;
        case ops::ItemWriteResult::NotAnItem:  // refused above, before the session was asked
        case ops::ItemWriteResult::ReadOnly:
        case ops::ItemWriteResult::NotSent: break;
        case ops::ItemWriteResult::Unparsable:
            throw UsageError("Cannot read '" + typed + "' as a value of " + itemName(address, row) + ".");
        case ops::ItemWriteResult::OutOfRange:
            throw UsageError("'" + typed + "' is outside what " + itemName(address, row) + " allows (" +
                             allowedText(row) + "); nothing was written. Give --clamp to write " + answers.nearest() +
                             " instead.");
        case ops::ItemWriteResult::TorqueOn: {
            const ServoItem* torque = answers.torque();
            throw CliError(kExitBusFailure,
                           "The item at " + itemName(address, row) + " is in the EEPROM area, which " + device +
                               " locks while torque is on (" + torque->caption + " at address " +
                               std::to_string(torque->address) + " is on). Nothing was written. Switch torque off " +
                               "first (write 0 to address " + std::to_string(torque->address) +
                               ", or give --torque-off), then write the item again.");
        }
        case ops::ItemWriteResult::TorqueOffFailed:
            throw BusFailure("Cannot switch torque off on " + device + ": " + StatusText(generation, o.status, &conn) +
                             ". Nothing was written.");
        case ops::ItemWriteResult::CannotLook:
            throw BusFailure("Cannot look for other devices at " + std::to_string(o.lookRate) +
                             " bit/s: Cannot change baudrate to " + std::to_string(o.lookRate) + "[bps].");
        case ops::ItemWriteResult::PortLost:
            throw BusFailure("Cannot change baudrate to " + std::to_string(o.lookRate) + "[bps].");
        case ops::ItemWriteResult::Occupied:
            throw BusFailure("Refused: " + o.occupied +
                             "; two devices on one ID would both take the writes. Nothing was written.");
        case ops::ItemWriteResult::Failed: {
            const std::string holds = o.readBack ? " The device holds " + view.grid().text(gridRow) + "." : "";
            throw BusFailure("Cannot write " + itemName(address, row) + " of " + device + ": " +
                             StatusText(generation, o.status, &conn) + "." + holds);
        }
        case ops::ItemWriteResult::NotFollowed:
            throw BusFailure("The value was written, but the port cannot follow the device: Cannot change baudrate to " +
                             std::to_string(o.lookRate) + "[bps].");
        case ops::ItemWriteResult::NotConfirmed:
            throw BusFailure("The value was written, but reading it back from device " + std::to_string(o.id) +
                             " failed: " + StatusText(generation, o.status, &conn) + ".");
    }

    RecordOutput output(out, inv.json);
    output.write(GridRowRecord(view, gridRow));
    output.finish();
    if (o.result == ops::ItemWriteResult::ReadBackDiffers)
        throw BusFailure("The value was written, but device " + std::to_string(o.id) + " holds " +
                         view.grid().text(gridRow) + " at " + itemName(address, row) + ".");
    return kExitOk;
}

}  // namespace korven::cli
