/*
 * Turns the comparison of a saved device with the one on the bus into an ordered list of writes,
 * without writing anything. Items that differ become writes, ID and rate are held back for the
 * end, and the whole is wrapped in torque off and torque back where needed. One item that cannot
 * be restored as saved refuses the whole plan, and a refused plan carries no writes.
 */
#include "ops/backup/RestorePlan.h"
#include "catalogue/registry/DeviceRegistry.h"

#include "grid/rules/ValueText.h"
#include "ops/rules/ScanRules.h"

#include <algorithm>

namespace korven::ops {
namespace {

// Protocol-2 devices take no write to their non-volatile items while the torque is on.
bool refusesSettingsWithTorqueOn(int generation) { return generation >= 2; }

PlannedWrite writeOf(const RowComparison& c, PlannedWrite::Purpose purpose) {
    return {purpose, c.address, c.storage, c.caption, c.wanted, c.deviceText, c.wantedText};
}

}  // namespace

// The torque pair is the restore's own work and is not counted: torque off, three settings, an ID
// and torque back are 6 writes but count as 4.
int RestorePlan::settingWrites() const {
    return static_cast<int>(std::count_if(writes.begin(), writes.end(), [](const PlannedWrite& w) {
        return w.purpose != PlannedWrite::Purpose::TorqueOff && w.purpose != PlannedWrite::Purpose::TorqueBack;
    }));
}

// Taken by value, so the caller may pass the plan's own refusal text. Final ID and rate fall back
// to the target, since a refused plan moves nothing.
void RestorePlan::refuse(std::string why) {
    refusal = std::move(why);
    writes.clear();
    finalId = targetId;
    finalRate = targetRate;
}

std::string_view PurposeName(PlannedWrite::Purpose p) {
    switch (p) {
        case PlannedWrite::Purpose::TorqueOff: return "torque off";
        case PlannedWrite::Purpose::Setting: return "setting";
        case PlannedWrite::Purpose::Identity: return "ID";
        case PlannedWrite::Purpose::Rate: return "rate";
        case PlannedWrite::Purpose::TorqueBack: return "torque back";
    }
    return "setting";
}

RestorePlan PlanRestore(int generation, const SavedDevice& saved, const DeviceSession& device, int targetId,
                        std::uint32_t targetRate, bool includeRam) {
    RestorePlan plan;
    plan.generation = generation;
    plan.includeRam = includeRam;
    plan.saved = saved;
    plan.targetId = plan.finalId = targetId;
    plan.targetRate = plan.finalRate = targetRate;
    if (auto why = ModelMismatch(saved, device)) {
        plan.refusal = "Refused: " + *why + ".";
        return plan;
    }

    const WorkingTable& t = device.table();
    const DeviceIdentity& at = DeviceOf(t.generation, t.deviceType).identity;
    const int idAddress = at.idAddress;
    const int rateAddress = at.rateAddress;
    const int torque = AddressOfCaption(t, "Torque Enable");
    std::optional<PlannedWrite> identity;
    std::optional<PlannedWrite> rate;
    for (RowComparison& c : CompareSettings(saved, device, includeRam)) {
        if (c.storage == dsRAM && c.address == torque) continue;  // the torque switching is the restore's own
        // Must come before the uses of wanted[0] below, which need at least one byte.
        if (c.wanted.empty()) {
            plan.refusal = "Refused: the saved text \"" + c.savedText + "\" of " + c.caption +
                           " is not a value of that item on this device.";
            break;
        }
        // Equality comes first: an item that already matches needs no write, so its limits do not
        // matter.
        if (c.equal()) {
            plan.equal.push_back(c);
        } else if (c.limited) {
            plan.refusal = "Refused: the saved value " + c.savedText + " of " + c.caption +
                           " is outside what that item allows; the grid would write " + c.wantedText + ".";
            break;
        } else if (c.address == idAddress) {
            identity = writeOf(c, PlannedWrite::Purpose::Identity);
            plan.finalId = c.wanted[0];
        } else if (c.address == rateAddress) {
            rate = writeOf(c, PlannedWrite::Purpose::Rate);
            TDXAXRXMemoryMap after = device.image();
            after[static_cast<std::size_t>(c.address)] = c.wanted[0];
            // A model whose rate the window does not follow is found where the scan would find it.
            plan.finalRate = FollowRate(generation, device.modelWord(), c.wanted[0])
                                 .value_or(ExpectedRate(generation, after));
        } else {
            plan.writes.push_back(writeOf(c, PlannedWrite::Purpose::Setting));
        }
        // Equal items are checked afterwards as well, so one that changes during the restore shows
        // up. The move comes last because the branches above still copy from c.
        plan.checks.push_back(std::move(c));
    }
    if (plan.refusal) {
        plan.refuse(*plan.refusal);
        return plan;
    }
    // ID and rate come after the settings, so these all go to the place where the device was
    // found; the rate is then written to the new ID at the old rate.
    if (identity) plan.writes.push_back(*identity);
    if (rate) plan.writes.push_back(*rate);

    if (!plan.writes.empty() && refusesSettingsWithTorqueOn(generation) && torque >= 0 &&
        t.rows[static_cast<std::size_t>(torque)].ItemsDest == dsRAM) {
        const TMemMapInfo& info = t.rows[static_cast<std::size_t>(torque)];
        const std::vector<std::uint8_t> found = device.itemBytes(torque);
        // Any non-zero byte counts as on, and the bytes found are what is put back: a found 1
        // gives a write of 0 first and a write of 1 last.
        if (std::any_of(found.begin(), found.end(), [](std::uint8_t b) { return b != 0; })) {
            const std::vector<std::uint8_t> off(found.size(), 0);
            const std::string caption(info.Caption);
            plan.writes.insert(plan.writes.begin(), {PlannedWrite::Purpose::TorqueOff, torque, dsRAM, caption, off,
                                                     device.itemText(torque), ValueText(info, off)});
            // Has to stay the last write, because ApplyRestore takes the final entry of the plan
            // as the torque to put back.
            plan.writes.push_back({PlannedWrite::Purpose::TorqueBack, torque, dsRAM, caption, found,
                                   ValueText(info, off), device.itemText(torque)});
        }
    }
    return plan;
}

}  // namespace korven::ops
