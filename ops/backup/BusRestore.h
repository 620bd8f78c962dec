#pragma once
// A settings file put back onto the bus in two steps, with the user deciding in between: first every
// device of the file is read where the file found it and its restore is planned (nothing is written);
// then the plans, less the items the user left out, are carried out device by device. A device that
// cannot be read or is refused is passed over and the others go on.

#include "ops/backup/BackupRun.h"
#include "ops/backup/RestoreApply.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korven::ops {

struct DeviceRestore {
    SavedDevice saved;
    DeviceLocation target;
    std::optional<DeviceSession> device;  // as read, kept in step with what is written
    RestorePlan plan;                      // meaningful once read; may carry a refusal
    std::string failure;                   // why the device could not be read
};

// Called before each step (a device read, an item written) with its index and the number of steps; false
// stops the work there.
using StepProgress = std::function<bool(std::size_t index, std::size_t count, const std::string& what)>;

// Every device of the file read and its restore planned; its RAM items too with `includeRam`.
std::vector<DeviceRestore> PrepareRestores(DevicePort& port, const BackupFile& file, bool over3m,
                                           const StepProgress& progress = {}, const StatusTextFn& statusText = {},
                                           bool includeRam = false);

// One item a restore would change: the device (index into the restores), the item and both values.
struct PreviewRow {
    std::size_t device = 0;
    int address = 0;
    std::string deviceName;
    TItemsDest storage = dsEEP;
    std::string caption;
    std::string now;
    std::string saved;
};

// The settings items that differ, device by device in address order, ID and rate last (the torque
// switching is not listed: it follows from the rest).
std::vector<PreviewRow> PreviewRows(const std::vector<DeviceRestore>& restores);

// (device index, address) of the items the user left out.
using LeftOutItems = std::set<std::pair<std::size_t, int>>;

struct DeviceRestoreResult {
    std::size_t device = 0;
    std::optional<RestoreOutcome> outcome;  // set when something was to be written
    std::size_t leftOut = 0;
    bool stopped = false;                   // not started because the work was stopped
};

std::vector<DeviceRestoreResult> ApplyRestores(DevicePort& port, std::vector<DeviceRestore>& restores,
                                               const LeftOutItems& leftOut, const StepProgress& progress = {},
                                               const StatusTextFn& statusText = {});

// One line per device: what was written and verified, what failed, what was left alone and why.
std::string RestoreSummary(const std::vector<DeviceRestore>& restores, const std::vector<DeviceRestoreResult>& results);

}  // namespace korven::ops
