#pragma once
// Rows of the detected-devices list: their texts and where a newly read device is inserted.

#include "catalogue/DeviceImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korven {

struct DeviceListRow {
    std::string id;     // decimal ID
    std::string model;  // model name, "Unknown", or "???" when identification failed
    std::string rate;   // decimal bit/s; may be empty

    bool operator==(const DeviceListRow&) const = default;
};

// Rate text of a device after a read: empty for a baud code without a rate.
std::string DeviceListRateText(int generation, const TDXAXRXMemoryMap& image);
// The row a successful read registers (ID from byte 3, or byte 7 under generation 3).
DeviceListRow DeviceListRowFromImage(int generation, const TDXAXRXMemoryMap& image);
// A row as the scan lists it: ID, model name from image bytes 0-1, the port rate.
DeviceListRow ScanListRow(int id, const TDXAXRXMemoryMap& image, std::uint32_t portRate);

// Registering a read device: -1 when an identical row exists (nothing to do), else the index to insert
// at: before the first row whose rate is at most the new rate and whose ID is at least the new ID;
// the end when no row qualifies. Non-numeric texts count as 0.
int DeviceListInsertPosition(const std::vector<DeviceListRow>& rows, const DeviceListRow& row);

// The row of the device that answers at (id, rate), -1 when none is listed.
int DeviceListRowOf(const std::vector<DeviceListRow>& rows, int id, std::uint32_t rate);

// The rows once the device listed at (fromId, fromRate) answers at (toId, toRate) (a write of its ID or
// rate, a factory reset): its row moves there, keeping its model, in the place a read would give it; a
// row already there is that device's too and is not doubled. Nothing changes when it is not listed.
// `moved` is the row's new index, -1 when nothing moved.
struct DeviceListMove {
    std::vector<DeviceListRow> rows;
    int moved = -1;
};
DeviceListMove DeviceListFollow(std::vector<DeviceListRow> rows, int fromId, std::uint32_t fromRate, int toId,
                                std::uint32_t toRate);

}  // namespace korven
