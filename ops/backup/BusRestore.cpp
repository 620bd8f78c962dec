/*
 * Compares saved settings with the devices on the bus, then writes the differences.
 * PrepareRestores reads each device and plans its writes, PreviewRows lists them for a choice,
 * ApplyRestores carries out the plans less the items left out, and RestoreSummary words the
 * results. The index into the restores vector ties these together, so the vector must keep its
 * order from the preview to the summary.
 */
#include "ops/backup/BusRestore.h"

#include "ops/backup/PlanChoice.h"
#include "ops/backup/TableGroupRead.h"

#include <algorithm>
#include <initializer_list>

namespace korven::ops {
namespace {

using Purpose = PlannedWrite::Purpose;
using State = WriteOutcome::State;

// Torque writes are carried out and counted in the progress, but stay out of the preview, the item
// counts and the captions.
bool listed(Purpose p) { return p != Purpose::TorqueOff && p != Purpose::TorqueBack; }

std::string itemsText(std::size_t n) { return std::to_string(n) + (n == 1 ? " item" : " items"); }

bool done(State s) { return s == State::Written || s == State::Confirmed; }

// The captions of the listed items whose write ended in one of `states`.
std::string captions(const RestoreOutcome& o, std::initializer_list<State> states) {
    std::string out;
    for (const WriteOutcome& w : o.writes) {
        if (!listed(w.write.purpose) || std::find(states.begin(), states.end(), w.state) == states.end()) continue;
        out += (out.empty() ? "" : ", ") + w.write.caption;
    }
    return out;
}

// The tests run from the earliest obstacle to the latest. A stopped device has no outcome either,
// so it must be recognised before the missing outcome is explained.
std::string deviceLine(const DeviceRestore& r, const DeviceRestoreResult& res) {
    const std::string name = r.saved.name() + ": ";
    if (!r.device) return name + r.failure + " Nothing was written to it.";
    if (r.plan.refused()) return name + *r.plan.refusal + " Nothing was written to it.";
    const std::string leftOut = res.leftOut == 0 ? "" : " (" + itemsText(res.leftOut) + " left out)";
    if (res.stopped) return name + "stopped before it; nothing was written to it.";
    if (!res.outcome) {
        // Asks the full plan, not the reduced one: a device whose differences were all left out
        // must not be reported as matching the file.
        if (r.plan.settingWrites() == 0) return name + "every setting is as saved.";
        return name + "nothing written" + leftOut + ".";
    }
    const RestoreOutcome& o = *res.outcome;
    const auto written = static_cast<std::size_t>(std::count_if(o.writes.begin(), o.writes.end(), [](const WriteOutcome& w) {
        return listed(w.write.purpose) && done(w.state);
    }));
    if (o.ok()) return name + itemsText(written) + " written and verified" + leftOut + ".";
    // The failure names the item in doubt, if any; the others are either written or not.
    std::string line = name + o.failure;
    const std::string writtenItems = captions(o, {State::Written, State::Confirmed});
    const std::string notWritten = captions(o, {State::NotWritten, State::Refused});
    if (!writtenItems.empty()) line += " Written: " + writtenItems + ".";
    if (!notWritten.empty()) line += " Not written: " + notWritten + ".";
    return line;
}

}  // namespace

std::vector<DeviceRestore> PrepareRestores(DevicePort& port, const BackupFile& file, bool over3m,
                                           const StepProgress& progress, const StatusTextFn& statusText,
                                           bool includeRam) {
    std::vector<DeviceRestore> out;
    const std::size_t n = file.devices.size();
    std::vector<DeviceLocation> where;
    for (const SavedDevice& s : file.devices) where.push_back({s.id, s.rate, s.model});
    // The locations were built in file order, so index i means the same device here and in
    // file.devices.
    TableGroupRead reads(port, where, over3m);
    for (std::size_t i = 0; i < n; ++i) {
        const SavedDevice& s = file.devices[i];
        if (progress && !progress(i, n, "Reading " + s.name())) break;
        DeviceRestore r{s, where[i], std::nullopt, {}, {}};
        DeviceRead read = reads.read(i, statusText);
        if (read.device) {
            r.plan = PlanRestore(file.generation, s, *read.device, s.id, s.rate, includeRam);
            // An occupied target turns the finished plan into a refused one, which the preview and
            // the writing both skip.
            if (auto taken = TargetTaken(port, r.plan)) r.plan.refuse(std::move(*taken));
            // Moved last, because the plan above is still made from this session.
            r.device = std::move(read.device);
        } else {
            r.failure = std::move(read.failure);
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<PreviewRow> PreviewRows(const std::vector<DeviceRestore>& restores) {
    std::vector<PreviewRow> rows;
    for (std::size_t d = 0; d < restores.size(); ++d) {
        const DeviceRestore& r = restores[d];
        // Skipped devices yield no rows but keep their index, so the device and address of a row
        // are the pair that LeftOutItems expects.
        if (!r.device || r.plan.refused()) continue;
        for (const PlannedWrite& w : r.plan.writes)
            if (listed(w.purpose))
                rows.push_back({d, w.address, r.saved.name(), w.storage, w.caption, w.fromText, w.toText});
    }
    return rows;
}

std::vector<DeviceRestoreResult> ApplyRestores(DevicePort& port, std::vector<DeviceRestore>& restores,
                                               const LeftOutItems& leftOut, const StepProgress& progress,
                                               const StatusTextFn& statusText) {
    // All plans are reduced before the first write, so the progress total is right from the start.
    std::vector<RestorePlan> plans;
    std::vector<std::size_t> leftOutCounts;
    std::size_t total = 0;
    for (std::size_t d = 0; d < restores.size(); ++d) {
        std::vector<int> addresses;
        for (const auto& [device, address] : leftOut)
            if (device == d) addresses.push_back(address);
        leftOutCounts.push_back(addresses.size());
        plans.push_back(WithoutItems(restores[d].plan, addresses));
        total += plans.back().writes.size();
    }

    std::vector<DeviceRestoreResult> results;
    std::size_t done = 0;
    bool stopped = false;
    for (std::size_t d = 0; d < restores.size(); ++d) {
        DeviceRestore& r = restores[d];
        DeviceRestoreResult res{d, std::nullopt, leftOutCounts[d], false};
        const RestorePlan& plan = plans[d];
        if (stopped) {
            // Only devices that still had something to write are marked as stopped; the others
            // keep their ordinary wording.
            res.stopped = r.device && !plan.refused() && !plan.writes.empty();
        } else if (r.device && !plan.refused() && !plan.writes.empty()) {
            // Shifts this device's steps to their place in the whole run. After a plan of 3
            // writes, index 1 of a following plan of 2 is reported as 4 of 5.
            const std::size_t first = done;
            const RestoreProgress step = [&](std::size_t index, std::size_t, const PlannedWrite& w) {
                done = first + index + 1;
                if (!progress) return true;
                const bool go = progress(first + index, total, r.saved.name() + ": " + w.caption);
                // One refusal is remembered: it is returned to ApplyRestore for this device and
                // keeps the outer loop from starting the next.
                stopped = stopped || !go;
                return go;
            };
            res.outcome = ApplyRestore(port, *r.device, plan, step, statusText);
            // Counts the whole plan even if it ended early, so the next device's steps begin at
            // their own place.
            done = first + plan.writes.size();
        }
        results.push_back(std::move(res));
    }
    return results;
}

std::string RestoreSummary(const std::vector<DeviceRestore>& restores, const std::vector<DeviceRestoreResult>& results) {
    std::string out;
    for (const DeviceRestoreResult& res : results) {
        if (res.device >= restores.size()) continue;
        out += deviceLine(restores[res.device], res) + "\n";
    }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace korven::ops
