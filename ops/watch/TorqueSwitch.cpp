#include "TorqueSwitch.h"

#include <algorithm>

namespace korven::ops {

std::vector<TorqueWrite> PlanTorqueWrites(const std::vector<TorqueTarget>& targets) {
    std::vector<TorqueWrite> writes;
    for (const TorqueTarget& t : targets) {
        auto w = std::find_if(writes.begin(), writes.end(), [&](const TorqueWrite& x) { return x.address == t.address; });
        if (w == writes.end()) {
            writes.push_back({t.address, {}});
            w = writes.end() - 1;
        }
        if (std::find(w->ids.begin(), w->ids.end(), t.id) == w->ids.end()) w->ids.push_back(t.id);
    }
    return writes;
}

TorqueSwitchResult SwitchTorque(const BusEntries& bus, VarnelHandle handle, int generation,
                                const std::vector<TorqueTarget>& targets, bool on) {
    TorqueSwitchResult result;
    const std::vector<TorqueWrite> writes = PlanTorqueWrites(targets);
    const std::uint8_t value = on ? 1 : 0;
    if (writes.empty()) {
        result.sent = true;
        return result;
    }
    if (writes.size() > 1 && generation != 1 && bus.BulkWriteData != nullptr) {
        std::vector<VarnelBulkItem> items;
        std::vector<std::uint8_t> data;
        for (const TorqueWrite& w : writes)
            for (const int id : w.ids) {
                items.push_back({static_cast<std::uint8_t>(id), 0, static_cast<std::uint16_t>(w.address), 1});
                data.push_back(value);
            }
        std::uint16_t status = 0;
        result.packets = 1;
        result.sent = bus.BulkWriteData(handle, items.data(), static_cast<std::int32_t>(items.size()), data.data(),
                                        &status) != 0;
        result.status = result.sent ? 0 : status;
        return result;
    }
    result.sent = true;
    for (const TorqueWrite& w : writes) {
        std::vector<std::uint8_t> data;
        for (const int id : w.ids) {
            data.push_back(static_cast<std::uint8_t>(id));
            data.push_back(value);
        }
        std::uint16_t status = 0;
        ++result.packets;
        const bool ok = bus.WriteSyncData != nullptr &&
                        bus.WriteSyncData(handle, static_cast<std::uint16_t>(w.address), 1, data.data(),
                                          static_cast<std::int32_t>(w.ids.size()), &status) != 0;
        if (!ok && result.sent) {
            result.sent = false;
            result.status = status;
        }
    }
    return result;
}

}  // namespace korven::ops
