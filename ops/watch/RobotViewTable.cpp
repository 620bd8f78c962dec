/*
 * Turns dashboard rows into table rows for display, with short texts, full texts as tips, warning
 * tones, hardware errors in words and, on request, plain numbers for a CSV file. addDevice stores
 * the joint, limits and items of a device in extras_, and refresh combines them with the new
 * dashboard row and the device's snapshot. Dashboard rows, watched devices and extras_ are matched
 * by index, so devices must be added through this class. csvColumns and CsvValues rely on refresh
 * adding numbers in device and field order.
 */
#include "RobotViewTable.h"

#include "bus/trace/PacketDecoder.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/servo/ServoRows.h"

#include <span>

namespace korven::ops {

namespace {

constexpr std::array<std::string_view, kRobotViewFixedColumns> kFixedCaptions{"ID", "Joint", "Model"};

// The captions a limit goes by across the tables; the first one found counts.
constexpr std::array<std::string_view, 3> kTemperatureLimit{"Temperature Limit", "Highest Limit Temperature",
                                                            "Limit Temperature"};
constexpr std::array<std::string_view, 2> kMinVoltage{"Min Voltage Limit", "Lowest Limit Voltage"};
constexpr std::array<std::string_view, 2> kMaxVoltage{"Max Voltage Limit", "Highest Limit Voltage"};

// The first caption present in the table decides. If its bytes are incomplete the limit is
// unknown, and the remaining captions are not tried. An unknown limit switches off the check that
// uses it.
template <std::size_t N>
std::optional<double> LimitValue(const DeviceSession& snapshot, const std::array<std::string_view, N>& captions) {
    for (const std::string_view caption : captions) {
        std::string error;
        if (const auto item = FindItem(snapshot.table(), caption, error)) {
            const std::vector<std::uint8_t> bytes = snapshot.itemBytes(item->address);
            if (static_cast<int>(bytes.size()) < item->width) return std::nullopt;
            return item->value(bytes);
        }
    }
    return std::nullopt;
}

std::optional<double> ValueOf(const DeviceSession& snapshot, const std::optional<WatchItem>& item) {
    if (!item) return std::nullopt;
    const std::vector<std::uint8_t> bytes = snapshot.itemBytes(item->address);
    if (static_cast<int>(bytes.size()) < item->width) return std::nullopt;
    return item->value(bytes);
}

// The standing hardware errors in words: Protocol 2.0 servos name them in their Hardware Error Status (or
// Error Code); Protocol 1.0 devices carry them in the error byte of the last reply.
std::string HardwareErrorWords(const DeviceSession& snapshot, int generation, std::uint16_t status) {
    // A generation 1 status of 0x100 or more is not an error byte and gives no words. Other
    // generations ignore the status and decode the snapshot, with the size capped at the bytes
    // held so that the span cannot run past them.
    if (generation == 1) {
        const auto bits = static_cast<std::uint8_t>(status < 0x100 ? status & kProtocol1HardwareBits : 0);
        return bits == 0 ? std::string() : trace::ErrorWords(1, bits);
    }
    const ServoModel* servo = ServoFactsOf(generation, snapshot.table().deviceType);
    if (servo == nullptr) return {};
    const auto& bytes = snapshot.image().bytes;
    const std::size_t size = std::min(bytes.size(), static_cast<std::size_t>(servo->tableSize()));
    return ServoHardwareErrorWords(*servo, std::span<const std::uint8_t>(bytes.data(), size));
}

}  // namespace

std::string_view RobotViewCaption(std::size_t column) {
    if (const auto field = FieldOfColumn(column)) return DashboardCaption(*field);
    return column < kFixedCaptions.size() ? kFixedCaptions[column] : std::string_view();
}

// The range is checked before the subtraction, because an unsigned column below the fixed ones
// would wrap to a huge field number.
std::optional<DashboardField> FieldOfColumn(std::size_t column) {
    if (column < kRobotViewFixedColumns || column >= kRobotViewColumns) return std::nullopt;
    return static_cast<DashboardField>(column - kRobotViewFixedColumns);
}

// Reaching the limit is already an alarm: with a limit of 80, a reading of 80 gives Alarm. That
// test must come first, since such a reading would pass the Warm test too.
CellTone TemperatureTone(std::optional<double> present, const DeviceLimits& limits) {
    if (!present || !limits.temperature) return CellTone::Plain;
    if (*present >= *limits.temperature) return CellTone::Alarm;
    if (*present >= *limits.temperature - kWarmMarginC) return CellTone::Warm;
    return CellTone::Plain;
}

// Both bounds belong to the allowed range: with limits of 9.5 and 16, a reading of 9.5 is Plain
// and 9.4 is Alarm. Either limit may be missing and the other still counts.
CellTone VoltageTone(std::optional<double> present, const DeviceLimits& limits) {
    if (!present) return CellTone::Plain;
    if (limits.minVoltage && *present < *limits.minVoltage) return CellTone::Alarm;
    if (limits.maxVoltage && *present > *limits.maxVoltage) return CellTone::Alarm;
    return CellTone::Plain;
}

// "2048 (180.0 deg)" gives "180.0 deg". A text that does not end in a parenthesis comes back
// whole.
std::string EngineeringPart(std::string_view text) {
    const auto open = text.find(" (");
    if (open == std::string_view::npos || text.empty() || text.back() != ')') return std::string(text);
    return std::string(text.substr(open + 2, text.size() - open - 3));
}

RobotViewTable::RobotViewTable(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m,
                               std::uint32_t lineRate)
    : dashboard_(bus, handle, generation, over3m, lineRate), generation_(generation) {}

// The dashboard must take the device first: its whole read fills the snapshot used here, and
// back() is then this device. If it throws, extras_ is untouched. The limits are taken once, and
// later refreshes compare against these values.
void RobotViewTable::addDevice(const RobotViewDevice& device) {
    dashboard_.addDevice(device.id);
    const DeviceSession& snapshot = *dashboard_.watch().devices().back().snapshot;
    Extra extra;
    extra.joint = device.joint;
    extra.limits.temperature = LimitValue(snapshot, kTemperatureLimit);
    extra.limits.minVoltage = LimitValue(snapshot, kMinVoltage);
    extra.limits.maxVoltage = LimitValue(snapshot, kMaxVoltage);
    for (std::size_t f = 0; f < kDashboardFields; ++f)
        extra.items[f] = DashboardItem(snapshot.table(), static_cast<DashboardField>(f));
    extras_.push_back(std::move(extra));
}

std::vector<RobotViewRow> RobotViewTable::refresh(double seconds) {
    const std::vector<DashboardRow> rows = dashboard_.refresh(seconds);
    const auto& devices = dashboard_.watch().devices();
    std::vector<RobotViewRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DashboardRow& d = rows[i];
        const Extra& extra = extras_[i];
        const DeviceSession& snapshot = *devices[i].snapshot;
        RobotViewRow row;
        row.numbered = numbers_;
        row.id = d.id;
        row.joint = extra.joint;
        row.model = d.model;
        row.fresh = d.fresh;
        row.lost = d.lost;
        // An address of -1 marks a column with no table item behind it, such as the fixed columns
        // or a mode worked out from angle limits.
        row.addresses.fill(-1);
        row.texts[ColumnOf(RobotViewColumn::Id)] = std::to_string(d.id);
        row.texts[ColumnOf(RobotViewColumn::Joint)] = extra.joint;
        row.texts[ColumnOf(RobotViewColumn::Model)] = d.model;
        for (std::size_t f = 0; f < kDashboardFields; ++f) {
            const std::size_t c = f + kFixedCaptions.size();
            if (d.cells[f]) {
                row.tips[c] = *d.cells[f];
                row.texts[c] = EngineeringPart(*d.cells[f]);
            }
            if (const auto& item = extra.items[f]) {
                row.addresses[c] = item->address;
                if (!numbers_) continue;
                // An entry is added for each item even without a fresh, complete value. Leaving it
                // out would shift all later numbers into the wrong CSV column.
                std::optional<std::string> number;
                const std::vector<std::uint8_t> bytes = snapshot.itemBytes(item->address);
                if (d.fresh && static_cast<int>(bytes.size()) >= item->width) number = item->numberText(bytes, false);
                row.numbers.push_back(std::move(number));
            }
        }

        row.tones[ColumnOf(DashboardField::Temperature)] =
            TemperatureTone(ValueOf(snapshot, extra.items[static_cast<std::size_t>(DashboardField::Temperature)]), extra.limits);
        row.tones[ColumnOf(DashboardField::Voltage)] =
            VoltageTone(ValueOf(snapshot, extra.items[static_cast<std::size_t>(DashboardField::Voltage)]), extra.limits);
        // After a failed read the status describes the failure and not the device, so 0 is passed
        // and no error words come from it.
        row.hardwareError = HardwareErrorWords(snapshot, generation_, d.fresh ? d.status : 0);
        auto& errorText = row.texts[ColumnOf(DashboardField::HardwareError)];
        if (!row.hardwareError.empty()) {
            errorText = row.hardwareError;
            row.tones[ColumnOf(DashboardField::HardwareError)] = CellTone::Alarm;
            row.rebootable = generation_ != 1;
        } else if (!errorText.empty() || extra.items[static_cast<std::size_t>(DashboardField::Torque)]) {
            errorText = "none";
        }
        // This runs after the tones are set so that it can override them. Values from an earlier
        // read turn Stale, but an existing alarm stays visible, and the error column gives way to
        // the reason for the missing reply.
        if (!d.fresh) {
            for (std::size_t c = kFixedCaptions.size(); c < kRobotViewColumns; ++c)
                if (row.tones[c] != CellTone::Alarm) row.tones[c] = CellTone::Stale;
            errorText = d.lost ? "stopped answering" : "no reply";
            row.tones[ColumnOf(DashboardField::HardwareError)] = CellTone::Alarm;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Targets follow the order of ids, and an id given twice yields its target twice. Unknown ids and
// devices without a torque item are left out, so the result can be shorter than ids.
std::vector<TorqueTarget> RobotViewTable::torqueTargets(const std::vector<int>& ids) const {
    std::vector<TorqueTarget> targets;
    const auto& devices = dashboard_.watch().devices();
    for (const int id : ids)
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].id == id)
                if (const auto& t = extras_[i].items[static_cast<std::size_t>(DashboardField::Torque)])
                    targets.push_back({id, t->address});
    return targets;
}

std::vector<TorqueTarget> RobotViewTable::allTorqueTargets() const {
    std::vector<int> ids;
    for (const WatchedDevice& d : dashboard_.watch().devices()) ids.push_back(d.id);
    return torqueTargets(ids);
}

// Walks devices and fields in the same order as refresh and skips the same missing items. A device
// with nine items followed by one with seven gives 16 columns, matching the 9 + 7 numbers of their
// rows.
std::vector<CsvColumn> RobotViewTable::csvColumns() const {
    std::vector<CsvColumn> columns;
    const auto& devices = dashboard_.watch().devices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        for (std::size_t f = 0; f < kDashboardFields; ++f)
            if (const auto& item = extras_[i].items[f])
                columns.push_back({devices[i].model, devices[i].id, std::string(DashboardCaption(static_cast<DashboardField>(f))),
                                   item->unit});
    return columns;
}

// One row made without numbers voids the whole record, because its absent values would misalign
// those of the devices after it. No rows at all give an empty list, not a missing one.
std::optional<std::vector<std::optional<std::string>>> CsvValues(const std::vector<RobotViewRow>& rows) {
    std::vector<std::optional<std::string>> values;
    for (const RobotViewRow& row : rows) {
        if (!row.numbered) return std::nullopt;
        values.insert(values.end(), row.numbers.begin(), row.numbers.end());
    }
    return values;
}

}  // namespace korven::ops
