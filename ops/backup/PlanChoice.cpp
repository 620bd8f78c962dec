/*
 * Narrows a finished restore plan to the user's choice by working on a copy, so the caller's plan
 * stays whole and can be narrowed again with another list.
 */
#include "ops/backup/PlanChoice.h"

#include <algorithm>

namespace korven::ops {

RestorePlan WithoutItems(const RestorePlan& plan, std::span<const int> leftOut) {
    using Purpose = PlannedWrite::Purpose;
    const auto isLeftOut = [&](int address) { return std::find(leftOut.begin(), leftOut.end(), address) != leftOut.end(); };
    RestorePlan out = plan;
    if (plan.refused()) return out;
    out.writes.clear();
    for (const PlannedWrite& w : plan.writes) {
        // Torque writes stay even when their address is listed, because ApplyRestore takes the
        // last write to be the one that puts the torque back.
        const bool torque = w.purpose == Purpose::TorqueOff || w.purpose == Purpose::TorqueBack;
        if (torque || !isLeftOut(w.address)) {
            out.writes.push_back(w);
            continue;
        }
        if (w.purpose == Purpose::Identity) out.finalId = plan.targetId;
        if (w.purpose == Purpose::Rate) out.finalRate = plan.targetRate;
    }
    // The ID and rate count as settings writes here, so the torque pair goes only when neither
    // they nor any other item is left.
    if (out.settingWrites() == 0) out.writes.clear();
    std::erase_if(out.checks, [&](const RowComparison& c) { return isLeftOut(c.address); });
    return out;
}

}  // namespace korven::ops
