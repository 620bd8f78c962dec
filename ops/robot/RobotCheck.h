#pragma once
// A bus against its robot file: what discovery found, device by device of the file (present and right,
// settings that differ, missing, another model at its ID, at another rate or protocol, two devices at its
// ID), then every device found that the file does not name; and what an apply would do about each.

#include "ops/backup/BackupFile.h"
#include "ops/backup/SettingsDiff.h"
#include "ops/discovery/Discovery.h"
#include "ops/robot/RobotFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

enum class RobotState { Ok, Differs, Missing, OtherModel, OtherRate, OtherProtocol, Conflict, Unread, NotInFile };

struct RobotEntry {
    RobotState state = RobotState::Missing;
    std::optional<std::size_t> expected;             // the file's device (index), none for NotInFile
    std::optional<discovery::DiscoveredDevice> found;  // what answers at its ID, or the device not in the file
    std::vector<RowComparison> differing;            // Differs: the settings that differ
    std::string failure;                             // Unread: why its settings could not be read
};

// One entry per device of the file, ascending ID, then one per device found that the file does not name.
// A device of the file that answers where the file says comes out Ok, its settings not yet compared.
std::vector<RobotEntry> MatchBus(const RobotFile& file, const std::vector<discovery::DiscoveredDevice>& found);

// The file's device as a settings file's device, so that restore's comparison and plan serve it; with
// `withRate` the rate item too, so that a plan moves the device to its rate.
SavedDevice SavedOf(const RobotDevice& device, bool withRate);

// Compares the settings of an Ok entry with the device as read: Differs when any differ.
void CompareEntry(RobotEntry& entry, const RobotDevice& device, const DeviceSession& snapshot);

// "ok", "differs", "missing", "other-model", "other-rate", "other-protocol", "conflict", "unread", "not-in-file"
std::string_view RobotStateName(RobotState state);
// The entry in plain words ("answers at 57600 bit/s, the file has 1000000").
std::string EntryDetail(const RobotFile& file, const RobotEntry& entry);

// What an apply does about one entry.
struct RobotAction {
    enum class Kind { Nothing, Write, Commission, Refuse, Stop };
    Kind kind = Kind::Nothing;
    std::size_t entry = 0;
    int id = 0;                     // where the device answers now
    std::uint32_t rate = 0;
    bool moveRate = false;          // Write: the rate item too
    std::optional<std::size_t> source;  // Commission: the entry of the factory-fresh device taken
    std::string reason;             // Refuse, Stop
};

// One action per entry of the file's devices that needs one. A device of another model is never written;
// a missing device is commissioned from a factory-fresh device of its model at its factory ID and rate
// (each such device once); two devices at an ID of the file stop the apply.
std::vector<RobotAction> PlanRobotApply(const RobotFile& file, const std::vector<RobotEntry>& entries);

}  // namespace korven::ops
