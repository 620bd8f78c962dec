#pragma once
// The state of every device of a robot at a glance: per device its torque, operating mode, goal and
// present position, velocity, load or current, voltage, temperature and hardware error, as the grid shows
// them, refreshed by the group reads of a BusWatch. A model without one of these items leaves its cell
// empty; a device that did not answer a refresh keeps its row with no fresh values.

#include "BusWatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

enum class DashboardField : std::uint8_t {
    Torque,
    Mode,
    Goal,
    Present,
    Velocity,
    LoadOrCurrent,
    Voltage,
    Temperature,
    HardwareError,
};
inline constexpr std::size_t kDashboardFields = 9;

// The column caption of a field ("Torque", "Mode", ...) and its key in JSON records ("torque", "mode", ...).
std::string_view DashboardCaption(DashboardField field);
std::string_view DashboardKey(DashboardField field);

// The item of a field in a table, found by its caption (the byte suffix of a wide row, " (L)", ignored).
std::optional<WatchItem> DashboardItem(const WorkingTable& table, DashboardField field);

struct DashboardRow {
    int id = 0;
    std::string model;
    bool fresh = false;         // this refresh read the device
    bool lost = false;          // it stopped answering
    std::uint16_t status = 0;   // the status word of its last read
    std::array<std::optional<std::string>, kDashboardFields> cells;  // nothing: the model has no such item
};

class Dashboard {
public:
    Dashboard(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m, std::uint32_t lineRate);

    // Reads device `id` whole and finds its items; throws WatchSetupError when it does not answer.
    void addDevice(int id);
    // One refresh at `seconds` since the start.
    std::vector<DashboardRow> refresh(double seconds);

    const BusWatch& watch() const { return watch_; }

private:
    BusWatch watch_;
    std::vector<std::array<std::optional<int>, kDashboardFields>> addresses_;
};

}  // namespace korven::ops
