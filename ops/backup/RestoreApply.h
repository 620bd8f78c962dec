#pragma once
// Carries out a restore plan on one device: one block write per item, in the plan's order, each write's
// bytes taken into the device snapshot the window's way (the target ID follows an ID write, the port
// follows a rate write), then the device is read whole again and every settings item is checked against
// the saved value. A write whose reply is lost is read back after 100 ms: when the item holds the written
// value it counts as written, otherwise the restore of this device ends there and the outcome tells which
// items were written, which one is in doubt and which were not written. Torque switched off by the plan
// is put back before the device is left, also after a failure. Nothing is written when another device
// already answers at the ID and rate the plan moves the device to.

#include "ops/device/DevicePort.h"
#include "ops/backup/RestorePlan.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korven::ops {

struct WriteOutcome {
    enum class State {
        Written,         // the device confirmed the write
        Confirmed,       // the reply was lost; the read-back shows the written value
        Refused,         // the device answered with an error, or the read-back shows another value
        Unknown,         // no reply and no read-back: the item may or may not hold the new value
        NotWritten,      // not attempted: the restore ended before it
    };
    PlannedWrite write;
    State state = State::NotWritten;
    std::string detail;  // the status in words for Refused and Unknown
};

struct RestoreOutcome {
    std::vector<WriteOutcome> writes;          // one per planned write, in order
    bool verified = false;                     // the device was read again and every item equals the file
    std::vector<RowComparison> mismatches;     // items that differ after the restore
    std::string failure;                       // empty when everything went as planned
    int finalId = 0;
    std::uint32_t finalRate = 0;

    bool ok() const { return failure.empty() && verified; }
    int count(WriteOutcome::State s) const;
};

// Called before each write with its index and the number of writes; false stops the restore there (the
// torque is still put back).
using RestoreProgress = std::function<bool(std::size_t index, std::size_t count, const PlannedWrite& write)>;

// Status text of a failed exchange, for the outcome's details.
using StatusTextFn = std::function<std::string(std::uint16_t status)>;

// When the plan gives the device another ID or rate: the refusal to write when another device already
// answers where it would go (the port is moved there to look, and back). Nothing when the way is free.
std::optional<std::string> TargetTaken(DevicePort& port, const RestorePlan& plan);

// `device` is the snapshot the plan was made from; it is kept in step with what is written.
RestoreOutcome ApplyRestore(DevicePort& port, DeviceSession& device, const RestorePlan& plan,
                            const RestoreProgress& progress = {}, const StatusTextFn& statusText = {});

std::string_view WriteStateName(WriteOutcome::State s);

}  // namespace korven::ops
