#pragma once
// A saved device against a device read now: per settings item, the bytes the saved text stands for under
// the device's own table (its edit rules and limits, as the grid would write them) and the bytes it holds.

#include "ops/backup/BackupFile.h"
#include "ops/device/DeviceSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korven::ops {

struct RowComparison {
    int address = 0;
    std::string caption;
    TItemsDest storage = dsROM;
    std::string savedText;                // as the file has it
    std::string wantedText;               // the saved value as the grid shows it
    std::string deviceText;               // the device's value as the grid shows it
    std::vector<std::uint8_t> wanted;     // empty when the saved text does not parse under the device's table
    std::vector<std::uint8_t> held;
    bool limited = false;                 // the edit rules would write another value than the saved one

    bool equal() const { return wanted == held; }
};

// Every settings item (RAM ones too with `includeRam`) that the file holds, ascending.
std::vector<RowComparison> CompareSettings(const SavedDevice& saved, const DeviceSession& device, bool includeRam);

// Why a saved device cannot be compared with or restored onto a device: its model differs.
std::optional<std::string> ModelMismatch(const SavedDevice& saved, const DeviceSession& device);

}  // namespace korven::ops
