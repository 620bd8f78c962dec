#pragma once
// What a restore will write to one device, decided from the device as read now, before anything is sent:
// the settings items that differ, one block write per item in address order, the ID and then the rate
// item last (the port follows the rate as in the window). Read-only items never appear. Where the device
// refuses settings writes while its torque is on, the torque is switched off first and put back as found
// at the end.

#include "ops/backup/SettingsDiff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korven::ops {

struct PlannedWrite {
    enum class Purpose { TorqueOff, Setting, Identity, Rate, TorqueBack };
    Purpose purpose = Purpose::Setting;
    int address = 0;
    TItemsDest storage = dsEEP;
    std::string caption;
    std::vector<std::uint8_t> bytes;  // exactly the item's width
    std::string fromText;             // what the device holds now
    std::string toText;               // what is written
};

struct RestorePlan {
    int generation = 1;
    bool includeRam = false;       // the RAM items are compared and restored too
    SavedDevice saved;             // the file's device
    int targetId = 0;              // where the device is now
    std::uint32_t targetRate = 0;
    // Set when nothing may be written to this device; the plan is empty then.
    std::optional<std::string> refusal;
    std::vector<PlannedWrite> writes;
    std::vector<RowComparison> equal;   // settings already as saved
    std::vector<RowComparison> checks;  // every settings item the restore verifies afterwards
    int finalId = 0;                    // where the device is after the writes
    std::uint32_t finalRate = 0;

    bool refused() const { return refusal.has_value(); }
    int settingWrites() const;          // writes without the torque switching
    // Nothing may be written: the writes go, the device stays where it is.
    void refuse(std::string why);
};

// The plan for `saved` onto `device`, which was read at targetId and targetRate. With `includeRam` the RAM
// items are planned too, but for the torque switch, which stays as the restore finds it.
RestorePlan PlanRestore(int generation, const SavedDevice& saved, const DeviceSession& device, int targetId,
                        std::uint32_t targetRate, bool includeRam = false);

// Text of a purpose for printing: "torque off", "setting", "ID", "rate", "torque back".
std::string_view PurposeName(PlannedWrite::Purpose p);

}  // namespace korven::ops
