/*
 * Carries out a plan on one device and finds out what became of each item. ApplyRestore checks
 * that the destination is free, sets the port to the target rate and sends the writes one at a
 * time through the Writer, while tracking the ID and rate the device answers at. Torque goes back
 * last, and only a run without failure goes on to the full read and comparison. Writes that are
 * not reached stay marked as not written.
 */
#include "ops/backup/RestoreApply.h"

#include "ops/device/ItemWrite.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace korven::ops {
namespace {

using namespace std::chrono_literals;

// As the grid does after a failed write: give the device time before asking what it holds.
constexpr auto kPauseBeforeReadBack = 100ms;

class Writer {
public:
    Writer(DevicePort& port, const StatusTextFn& statusText) : port_(port), statusText_(statusText) {}

    struct Where {
        int id;
        std::uint32_t rate;
    };

    // One item; `after` is where the device answers once the write took effect (a new ID or rate).
    WriteOutcome::State write(Where now, Where after, const PlannedWrite& w, std::string& detail) {
        std::uint16_t status = 0;
        const int width = static_cast<int>(w.bytes.size());
        if (port_.bus().WriteBlockData(port_.handle(), static_cast<std::uint8_t>(now.id),
                                       static_cast<std::uint16_t>(w.address), w.bytes.data(), width, &status) != 0)
            return WriteOutcome::State::Written;
        // Put into words now, because the read-back reuses status and would overwrite the reason
        // the write failed.
        detail = words(status);
        std::this_thread::sleep_for(kPauseBeforeReadBack);
        std::vector<std::uint8_t> back(w.bytes.size());
        // The new place is asked first: if an ID write from 1 to 7 took effect, the device answers
        // at 7 and no longer at 1. For an ordinary item both places are the same, which simply
        // gives a second try.
        for (const Where at : {after, now}) {
            if (at.rate != port_.rate() && !port_.setRate(at.rate)) continue;
            if (port_.bus().ReadBlockData(port_.handle(), static_cast<std::uint8_t>(at.id),
                                          static_cast<std::uint16_t>(w.address), back.data(), width, &status) == 0)
                continue;
            if (back == w.bytes) return WriteOutcome::State::Confirmed;
            detail += "; the item still holds its old value";
            return WriteOutcome::State::Refused;
        }
        // No read-back succeeded, and the tries may have left the port at the new rate; it goes
        // back to where the device was last known to be.
        if (port_.rate() != now.rate) port_.setRate(now.rate);
        detail += "; reading the item back got no reply either";
        return WriteOutcome::State::Unknown;
    }

    std::string words(std::uint16_t status) const {
        return statusText_ ? statusText_(status) : "status " + std::to_string(status);
    }

private:
    DevicePort& port_;
    const StatusTextFn& statusText_;
};

}  // namespace

int RestoreOutcome::count(WriteOutcome::State s) const {
    return static_cast<int>(std::count_if(writes.begin(), writes.end(), [s](const WriteOutcome& w) { return w.state == s; }));
}

std::string_view WriteStateName(WriteOutcome::State s) {
    switch (s) {
        case WriteOutcome::State::Written: return "written";
        case WriteOutcome::State::Confirmed: return "written (reply lost, read back)";
        case WriteOutcome::State::Refused: return "refused";
        case WriteOutcome::State::Unknown: return "unknown (no reply)";
        case WriteOutcome::State::NotWritten: return "not written";
    }
    return "not written";
}

std::optional<std::string> TargetTaken(DevicePort& port, const RestorePlan& plan) {
    if (plan.refused() || plan.writes.empty()) return std::nullopt;
    const OccupantLook look = LookForOccupant(port, plan.targetId, plan.targetRate, plan.finalId, plan.finalRate);
    switch (look.state) {
        case OccupantLook::State::Free:
        case OccupantLook::State::PortLost: return std::nullopt;  // the restore's own rate change says so
        case OccupantLook::State::CannotLook:
            return "Refused: cannot look for other devices at " + std::to_string(plan.finalRate) +
                   " bit/s: Cannot change baudrate to " + std::to_string(plan.finalRate) + "[bps].";
        case OccupantLook::State::Occupied:
            return "Refused: " + look.occupied + "; two devices on one ID would both take the writes.";
    }
    return std::nullopt;
}

RestoreOutcome ApplyRestore(DevicePort& port, DeviceSession& device, const RestorePlan& plan,
                            const RestoreProgress& progress, const StatusTextFn& statusText) {
    using Purpose = PlannedWrite::Purpose;
    using State = WriteOutcome::State;
    RestoreOutcome out;
    out.finalId = plan.targetId;
    out.finalRate = plan.targetRate;
    // One entry per planned write from the start, so that an early return still reports every item
    // and out.writes[i] matches plan.writes[i].
    for (const PlannedWrite& w : plan.writes) out.writes.push_back({w, State::NotWritten, {}});
    if (plan.refusal) {
        out.failure = *plan.refusal;
        return out;
    }
    if (auto taken = TargetTaken(port, plan)) {
        out.failure = std::move(*taken);
        return out;
    }
    if (port.rate() != plan.targetRate && !port.setRate(plan.targetRate)) {
        out.failure = "Cannot change baudrate to " + std::to_string(plan.targetRate) + "[bps].";
        return out;
    }

    Writer writer(port, statusText);
    // Where the device answers at present; settle moves it on after an ID or rate write, so later
    // writes go to the new place.
    Writer::Where at{plan.targetId, plan.targetRate};
    bool torqueIsOff = false;
    bool stopped = false;
    const std::size_t n = plan.writes.size();
    const auto settle = [&](std::size_t i) {
        const PlannedWrite& w = plan.writes[i];
        // With ID 1 to 7 and rate 57600 to 1000000, the ID write goes to 1, the rate write to 7 at
        // 57600, and the torque write to 7 at 1000000.
        const Writer::Where after{w.purpose == Purpose::Identity ? plan.finalId : at.id,
                                  w.purpose == Purpose::Rate ? plan.finalRate : at.rate};
        WriteOutcome& o = out.writes[i];
        o.state = writer.write(at, after, w, o.detail);
        if (o.state != State::Written && o.state != State::Confirmed) {
            out.failure = "The restore of " + plan.saved.name() + " ended at " + w.caption + " (" +
                          std::string(WriteStateName(o.state)) + ": " + o.detail + ").";
            return false;
        }
        device.apply(w.bytes, w.address, false);
        at.id = after.id;
        // After an acknowledged rate write the port is still at the old rate; when the reply was
        // lost and the read-back succeeded at the new rate, it is already there.
        if (after.rate != port.rate() && !port.setRate(after.rate)) {
            out.failure = "The rate was written, but the port cannot follow the device: Cannot change baudrate to " +
                          std::to_string(after.rate) + "[bps].";
            return false;
        }
        at.rate = after.rate;
        return true;
    };

    for (std::size_t i = 0; i < n && !stopped; ++i) {
        const PlannedWrite& w = plan.writes[i];
        // Left to the block after the loop, which also runs when a later write fails or the user
        // stops.
        if (w.purpose == Purpose::TorqueBack) continue;
        if (progress && !progress(i, n, w)) {
            out.failure = "Stopped before " + w.caption + ".";
            stopped = true;
            break;
        }
        stopped = !settle(i);
        if (!stopped && w.purpose == Purpose::TorqueOff) torqueIsOff = true;
    }
    if (torqueIsOff) {
        const std::size_t back = n - 1;  // the plan puts the torque back last
        // The answer is ignored here: a stop request must not leave the torque off.
        if (progress) progress(back, n, plan.writes[back]);
        // settle overwrites the failure text, so the first reason is kept aside and both are
        // joined when putting the torque back fails too.
        const std::string failure = out.failure;
        if (!settle(back) && !failure.empty()) out.failure = failure + " " + out.failure;
    }
    out.finalId = at.id;
    out.finalRate = at.rate;
    if (stopped || !out.failure.empty()) return out;

    // The snapshot so far holds the bytes that were sent; reading again replaces them with what
    // the device holds, so the comparison tests the device itself.
    const ReadAllResult r = device.readAll(port.bus(), port.handle(), static_cast<std::uint8_t>(at.id));
    if (!r.ok) {
        out.failure = "The items were written, but reading " + plan.saved.name() + " back at ID " +
                      std::to_string(at.id) + " and " + std::to_string(at.rate) + " bit/s failed: " +
                      writer.words(r.status) + ".";
        return out;
    }
    for (const RowComparison& c : CompareSettings(plan.saved, device, plan.includeRam)) {
        // Items that the plan does not check, such as ones the user left out, may differ without
        // failing the restore.
        const bool checked = std::any_of(plan.checks.begin(), plan.checks.end(),
                                         [&](const RowComparison& k) { return k.address == c.address; });
        if (checked && !c.equal()) out.mismatches.push_back(c);
    }
    out.verified = out.mismatches.empty();
    if (!out.verified)
        out.failure = std::to_string(out.mismatches.size()) + " item(s) of " + plan.saved.name() +
                      " differ from the file after the restore.";
    return out;
}

}  // namespace korven::ops
