#pragma once
// The table of the "Robot View" window: one row per device with its ID, joint name and model, then the
// dashboard's items (Dashboard) in engineering units as the grid shows them, each cell with a tone by the
// device's own limits: the temperature against its Temperature Limit, the voltage against its voltage
// limits, any hardware error red, the values of a device that did not answer greyed. It also knows what
// the window's actions need: where each device keeps its Torque Enable, which devices stand in a hardware
// error that a reboot clears, and the columns and values of a recording as CSV.

#include "CsvRecorder.h"
#include "Dashboard.h"
#include "TorqueSwitch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

// The columns: ID, joint name and model, then one per dashboard field in the dashboard's order.
enum class RobotViewColumn : std::uint8_t { Id, Joint, Model };
inline constexpr std::size_t kRobotViewFixedColumns = 3;
inline constexpr std::size_t kRobotViewColumns = kRobotViewFixedColumns + kDashboardFields;
constexpr std::size_t ColumnOf(RobotViewColumn c) { return static_cast<std::size_t>(c); }
constexpr std::size_t ColumnOf(DashboardField f) { return kRobotViewFixedColumns + static_cast<std::size_t>(f); }

// "ID", "Joint", "Model", then the dashboard's captions ("Torque", ..., "Hardware Error").
std::string_view RobotViewCaption(std::size_t column);
// The dashboard field of a column; nothing for ID, joint and model.
std::optional<DashboardField> FieldOfColumn(std::size_t column);

enum class CellTone : std::uint8_t {
    Plain,
    Warm,   // close to a limit
    Alarm,  // beyond a limit, or a hardware error
    Stale,  // the device did not answer the last refresh: the value is the last one read
};

// A device's own limits in engineering units (nothing: its model has no such item).
struct DeviceLimits {
    std::optional<double> temperature;  // Temperature Limit, Highest Limit Temperature
    std::optional<double> minVoltage;   // Min Voltage Limit, Lowest Limit Voltage
    std::optional<double> maxVoltage;   // Max Voltage Limit, Highest Limit Voltage
};
// A temperature this many degrees below the limit, or closer, shows warm.
inline constexpr double kWarmMarginC = 10.0;
CellTone TemperatureTone(std::optional<double> present, const DeviceLimits& limits);
CellTone VoltageTone(std::optional<double> present, const DeviceLimits& limits);

// The engineering part of a value text of the grid: "121 (12.1 V)" gives "12.1 V", "0x20 (overload)"
// gives "overload"; a text without a part in brackets is given as it is.
std::string EngineeringPart(std::string_view gridText);

// Protocol 1.0 devices report their alarms in every reply's error byte: input voltage, overheating and
// overload are hardware errors (the other bits judge the instruction).
inline constexpr std::uint8_t kProtocol1HardwareBits = 0x25;

struct RobotViewRow {
    int id = 0;
    std::string joint;
    std::string model;
    bool fresh = false;  // the last refresh read the device
    bool lost = false;   // it stopped answering
    std::array<std::string, kRobotViewColumns> texts;  // as the cells show them; empty: no such item
    std::array<std::string, kRobotViewColumns> tips;   // the grid's whole texts
    std::array<CellTone, kRobotViewColumns> tones{};
    std::string hardwareError;  // the standing hardware errors in words; empty when none
    bool rebootable = false;    // a Protocol 2.0 device in a hardware error: a reboot clears it
    std::array<int, kRobotViewColumns> addresses{};  // the item of each cell; -1: none
    bool numbered = false;  // `numbers` were taken (a recording runs)
    std::vector<std::optional<std::string>> numbers;  // per item the model has, for a recording (csvColumns)
};

// A device to show, with the joint name a robot file gives it.
struct RobotViewDevice {
    int id = 0;
    std::string joint;
};

class RobotViewTable {
public:
    RobotViewTable(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m, std::uint32_t lineRate);

    // Reads device `id` whole; throws WatchSetupError when it does not answer.
    void addDevice(const RobotViewDevice& device);
    // One refresh at `seconds` since the start (group reads where the models have them).
    std::vector<RobotViewRow> refresh(double seconds);

    // The values of a recording (RobotViewRow::numbers) are taken with each refresh while this is on.
    void setNumbers(bool on) { numbers_ = on; }

    std::size_t size() const { return extras_.size(); }
    int generation() const { return generation_; }
    const Dashboard& dashboard() const { return dashboard_; }

    // Where the devices `ids` keep their Torque Enable (devices of other IDs, or without it, left out).
    std::vector<TorqueTarget> torqueTargets(const std::vector<int>& ids) const;
    // Every device's.
    std::vector<TorqueTarget> allTorqueTargets() const;

    // The columns of a recording of every row: per device each dashboard item its model has.
    std::vector<CsvColumn> csvColumns() const;

private:
    struct Extra {
        std::string joint;
        DeviceLimits limits;
        std::array<std::optional<WatchItem>, kDashboardFields> items;
    };
    Dashboard dashboard_;
    int generation_;
    bool numbers_ = false;
    std::vector<Extra> extras_;
};

// The values of a refresh as one recording row, in the order of csvColumns(); nothing when a row was
// refreshed without them.
std::optional<std::vector<std::optional<std::string>>> CsvValues(const std::vector<RobotViewRow>& rows);

}  // namespace korven::ops
