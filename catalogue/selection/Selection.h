#pragma once
// Model identification and control-table selection: which table and monitor window a model gets under a
// protocol generation, the factory defaults of a model, the working copy of a table with its run-time
// adjustments and its grid-row mapping, and how the port and target ID follow a device's bytes.

#include "catalogue/ControlTables.h"
#include "catalogue/DeviceImage.h"
#include "catalogue/MemMapInfo.h"
#include "catalogue/registry/DeviceRegistry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven {

struct TableSelection {
    const TControlTable* table;
    MonitorWindow monitor;
    MonitorShow show;
};

// Source table and monitor window of a model number under a generation (1, 2 or 3; others act as 1).
TableSelection SelectionFor(int generation, std::uint16_t model);
const TControlTable& SourceTableFor(int generation, std::uint16_t model);

// Identification: the model number of an image under a generation, updating `fd` as the model's factory
// defaults say ("kept" fields keep their value). Returns 0 for an unknown generation-1/2 number.
std::uint16_t WhoAreYou(int generation, const TDXAXRXMemoryMap& image, TFactoryDefault& fd);
// The factory defaults of a model, starting from `base` for the fields that are kept.
TFactoryDefault FactoryDefaultsFor(int generation, std::uint16_t model, TFactoryDefault base = {});

// The working table: a copy of the source table with its adjustments and the grid-row mapping.
struct WorkingTable {
    std::uint16_t deviceType = 0;
    int generation = 1;
    std::vector<TMemMapInfo> rows;       // realrow set: 1-based grid row, -1 when hidden
    std::vector<int> gridAddress;        // gridAddress[r] = address shown in grid row r (index 0 unused)
    std::vector<std::int16_t> gridSpan;  // gridSpan[r] = rows joined from r (value width), 0 = covered by a join
    TableSelection selection{};

    int size() const { return static_cast<int>(rows.size()); }  // DXTableSize
    int visibleRows() const { return static_cast<int>(gridAddress.size()) - 1; }
    // Address of a grid row, or -1 for the header or a row beyond the table.
    int addressOfGridRow(int r) const {
        return r >= 1 && r < static_cast<int>(gridAddress.size()) ? gridAddress[static_cast<std::size_t>(r)] : -1;
    }
};

// Sets realrow and the grid-row mapping of a working table from its rows.
void MapGridRows(WorkingTable& table);

// Copies the source table of `model` and applies the PRO position scale and, with `over3m`, the wider MX
// baud-rate sets; computes realrow and the grid-row mapping.
WorkingTable SelectControlTable(int generation, std::uint16_t model, bool over3m);

// Control mode from the angle limits (image bytes 6-7 CW, 8-9 CCW).
TDXCtrlMode CtrlModeFromAngleLimits(const TDXAXRXMemoryMap& image);
// The MX position rows: Goal Position (L, H) and Present Position (L, H).
inline constexpr int kMXPositionAddresses[] = {30, 31, 36, 37};
// MX position rows by control mode; mdnone leaves them.
void AdjustMXPositionRows(std::vector<TMemMapInfo>& rows, TDXCtrlMode mode, const TFactoryDefault& fd);

// The port rate a baud code of the model stands for when the port follows the device (DeviceRegistry.h);
// nothing for a code without a rate (MX 255, generation-2 codes above 3, generation-3 codes above 8) or a
// model whose rate is not followed.
std::optional<std::uint32_t> FollowRate(int generation, std::uint16_t model, std::uint8_t code);

// What the window does after bytes start..start+count-1 of the selected device arrived in the image.
struct DeviceFollowUp {
    std::optional<int> targetId;          // new value for the target-ID box (no change handler)
    std::optional<std::uint32_t> rate;    // port rate to move to
    std::optional<TDXCtrlMode> ctrlMode;  // generation 1 only
    bool rowsAdjusted = false;            // the MX position rows (kMXPositionAddresses) were adjusted
    std::vector<int> unitChangedAddresses;  // servo-facts rows whose unit switched (time-based profile)
};
DeviceFollowUp FollowDevice(int generation, WorkingTable& table, const TDXAXRXMemoryMap& image, int start,
                            int count, TFactoryDefault& fd);

}  // namespace korven
