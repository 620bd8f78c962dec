/*
 * Finds a fixed set of items in each device's table by caption and turns every bus sample into one
 * row of display texts. addDevice runs the lookup inside the BusWatch setup and remembers the
 * address found for each field. refresh samples the bus, then reads the texts at those addresses
 * from the snapshots. addresses_ and the watch's device list share their indexes, so both must
 * grow together.
 */
#include "Dashboard.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"

#include <algorithm>
#include <cctype>

namespace korven::ops {

namespace {

struct FieldInfo {
    std::string_view caption;
    std::string_view key;
    std::array<std::string_view, 2> items;  // the captions the item goes by, the first one found counts
};

// The entries must stay in the order of DashboardField, because InfoOf uses the enum value as the
// index.
constexpr std::array<FieldInfo, kDashboardFields> kFields{{
    {"Torque", "torque", {"Torque Enable", ""}},
    {"Mode", "mode", {"Operating Mode", ""}},
    {"Goal", "goal", {"Goal Position", ""}},
    {"Present", "present", {"Present Position", ""}},
    {"Velocity", "velocity", {"Present Velocity", "Present Speed"}},
    {"Load/Current", "load_or_current", {"Present Current", "Present Load"}},
    {"Voltage", "voltage", {"Present Input Voltage", "Present Voltage"}},
    {"Temperature", "temperature", {"Present Temperature", ""}},
    {"Hardware Error", "hardware_error", {"Hardware Error Status", ""}},
}};

const FieldInfo& InfoOf(DashboardField f) { return kFields[static_cast<std::size_t>(f)]; }

// A caption without the byte suffix of a wide row: "Goal Position (L)" -> "Goal Position".
std::string_view WithoutByteSuffix(std::string_view caption) {
    // In "Goal Position (L)" the space is at 13 of 17 characters, so one character, L, lies inside
    // the parentheses and the suffix is cut. A parenthesis holding anything but L and H belongs to
    // the caption and stays.
    const auto open = caption.rfind(" (");
    if (open == std::string_view::npos || caption.back() != ')') return caption;
    const std::string_view inside = caption.substr(open + 2, caption.size() - open - 3);
    const bool bytes = !inside.empty() && std::all_of(inside.begin(), inside.end(), [](char c) { return c == 'L' || c == 'H'; });
    return bytes ? caption.substr(0, open) : caption;
}

// A Protocol 1.0 servo has no mode register: its angle limits set the mode (a module's table has no angle
// limits, however the window follows it).
std::optional<std::string> ModeOfAngleLimits(const DeviceSession& snapshot) {
    // An empty result leaves the mode cell empty: for an unknown model, one whose mode does not
    // follow from angle limits, or limits that match none of the three modes.
    const DeviceModel* model = FindDevice(snapshot.generation(), snapshot.table().deviceType);
    if (model == nullptr || (model->modeRule != ModeRule::AngleLimits && model->modeRule != ModeRule::AngleLimitsMX) ||
        model->monitor != MonitorWindow::Servo)
        return std::nullopt;
    switch (CtrlModeFromAngleLimits(snapshot.image())) {
    case mdJoint: return "joint";
    case mdWheel: return "wheel";
    case mdMultiTurn: return "multi-turn";
    default: return std::nullopt;
    }
}

}  // namespace

std::string_view DashboardCaption(DashboardField field) { return InfoOf(field).caption; }
std::string_view DashboardKey(DashboardField field) { return InfoOf(field).key; }

// Captions are the outer loop, so the preferred one wins wherever it stands: "Present Velocity" is
// sought in every visible row before "Present Speed" is tried. A matching row for which ItemAt
// gives nothing does not end the search.
std::optional<WatchItem> DashboardItem(const WorkingTable& table, DashboardField field) {
    for (const std::string_view wanted : InfoOf(field).items) {
        if (wanted.empty()) continue;
        for (int r = 1; r <= table.visibleRows(); ++r) {
            const int address = table.addressOfGridRow(r);
            if (address < 0 || table.gridSpan[static_cast<std::size_t>(r)] < 1) continue;
            if (WithoutByteSuffix(table.rows[static_cast<std::size_t>(address)].Caption) != wanted) continue;
            if (auto item = ItemAt(table, address)) return item;
        }
    }
    return std::nullopt;
}

Dashboard::Dashboard(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m, std::uint32_t lineRate)
    : watch_(bus, handle, generation, over3m, lineRate) {}

// addresses_ grows only after the watch has accepted the device. If the setup throws, neither list
// has gained an entry and the indexes still agree.
void Dashboard::addDevice(int id) {
    std::array<std::optional<int>, kDashboardFields> addresses;
    watch_.addDevice(id, [&](const WorkingTable& table) {
        std::vector<WatchItem> items;
        for (std::size_t f = 0; f < kDashboardFields; ++f) {
            if (auto item = DashboardItem(table, static_cast<DashboardField>(f))) {
                addresses[f] = item->address;
                items.push_back(std::move(*item));
            }
        }
        return items;
    });
    addresses_.push_back(addresses);
}

std::vector<DashboardRow> Dashboard::refresh(double seconds) {
    (void)watch_.sample(seconds);
    std::vector<DashboardRow> rows;
    const auto& devices = watch_.devices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const WatchedDevice& d = devices[i];
        DashboardRow row;
        row.id = d.id;
        row.model = d.model;
        row.fresh = d.fresh;
        row.lost = d.lost;
        row.status = d.lastStatus;
        // Cells are filled from the snapshot even when this sample failed, so they then hold
        // earlier values; row.fresh tells the two cases apart.
        for (std::size_t f = 0; f < kDashboardFields; ++f)
            if (const auto& address = addresses_[i][f]) row.cells[f] = d.snapshot->itemText(*address);
        auto& mode = row.cells[static_cast<std::size_t>(DashboardField::Mode)];
        if (!mode) mode = ModeOfAngleLimits(*d.snapshot);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace korven::ops
