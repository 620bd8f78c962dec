/*
 * Saves bus traffic by reading several device tables in one packet exchange per rate. The
 * constructor only decides which devices can share a bulk read; the first read() of such a device
 * triggers fetch(), which fills the slots of its whole rate group. Later calls for that group take
 * their bytes from the slots. An empty slot sends the device down the single-device route, so a
 * failed bulk read costs time but loses no device.
 */
#include "ops/backup/TableGroupRead.h"

#include "catalogue/registry/DeviceRegistry.h"

#include <algorithm>
#include <map>

namespace korven::ops {

TableGroupRead::TableGroupRead(DevicePort& port, std::span<const DeviceLocation> devices, bool over3m)
    : port_(port), devices_(devices.begin(), devices.end()), over3m_(over3m), slots_(devices.size()) {
    if (port_.bus().BulkReadData == nullptr) return;
    // Grouping is by rate because a bulk read goes out at the one rate the port has at that
    // moment.
    std::map<std::uint32_t, std::vector<std::size_t>> byRate;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const DeviceLocation& d = devices_[i];
        // Without a model there is no table length to ask for, so the device stays ungrouped.
        if (d.model == 0) continue;
        const DeviceModel* entry = FindDevice(port_.generation(), d.model);
        if (entry == nullptr || !entry->groupReads) continue;
        auto& ids = byRate[d.rate];
        // An ID listed twice at one rate is read on its own both times.
        const bool twice = std::any_of(ids.begin(), ids.end(), [&](std::size_t k) { return devices_[k].id == d.id; });
        if (!twice) ids.push_back(i);
    }
    // A lone device would gain nothing from a bulk read, so groups start at two members.
    for (const auto& [rate, members] : byRate)
        if (members.size() >= 2)
            for (const std::size_t i : members) slots_[i].grouped = true;
}

void TableGroupRead::fetch(std::uint32_t rate) {
    std::vector<std::size_t> members;
    std::vector<VarnelBulkItem> items;
    std::size_t total = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (!slots_[i].grouped || devices_[i].rate != rate) continue;
        // Marked before anything can fail, so that a refused rate or a bad bulk read is not tried
        // again for each further member.
        slots_[i].fetched = true;
        // Built only to learn the length of the table this model has; nothing is read through it.
        const DeviceSession table(port_.generation(), over3m_, devices_[i].model);
        members.push_back(i);
        items.push_back({static_cast<std::uint8_t>(devices_[i].id), 0, 0, static_cast<std::uint16_t>(table.tableSize())});
        total += items.back().length;
    }
    if (port_.rate() != rate && !port_.setRate(rate)) return;  // each is read on its own, and fails there
    std::vector<std::uint8_t> data(total);
    // Preset to time-out because an entry left at 0 would pass the test below as a good reply.
    std::vector<std::uint16_t> statuses(items.size(), VARNEL_STATUS_TIMEOUT);
    std::uint16_t status = 0;
    ++groupReads_;
    (void)port_.bus().BulkReadData(port_.handle(), items.data(), static_cast<std::int32_t>(items.size()), data.data(),
                                   statuses.data(), &status);
    // A set bit of this mask rejects the reply. Outside generation 1, bit 7 is left out as it is
    // only the hardware alert: status 0x80 gives 0x80 & 0x7F = 0 and the table is taken.
    const std::uint8_t refused = port_.generation() == 1 ? 0x58 : 0x7F;
    std::size_t at = 0;
    for (std::size_t k = 0; k < members.size(); ++k) {
        Slot& s = slots_[members[k]];
        s.status = statuses[k];
        if (statuses[k] < 0x100 && (statuses[k] & refused) == 0)
            s.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + items[k].length));
        // Moves on for rejected replies too, as each item has its fixed place in `data`. With
        // lengths 50, 147 and 50 the third table starts at 197 even if the second device stayed
        // silent.
        at += items[k].length;
    }
}

DeviceRead TableGroupRead::read(std::size_t i, const std::function<std::string(std::uint16_t)>& statusText) {
    const DeviceLocation& where = devices_[i];
    Slot& slot = slots_[i];
    if (slot.grouped && !slot.fetched) fetch(where.rate);
    if (slot.bytes.empty()) return ReadDeviceAt(port_, where, over3m_, statusText);
    // A re-read with the device's own table needs the port at its rate.
    if (port_.rate() != where.rate && !port_.setRate(where.rate)) return ReadDeviceAt(port_, where, over3m_, statusText);
    DeviceSession device(port_.generation(), over3m_, where.model);
    // Views the slot's bytes without copying them; the slot outlives the call.
    const FirstRead first{slot.bytes, slot.status};
    if (!device.readAll(port_.bus(), port_.handle(), static_cast<std::uint8_t>(where.id), &first).ok)
        return ReadDeviceAt(port_, where, over3m_, statusText);
    DeviceRead out;
    out.device = std::move(device);
    return out;
}

}  // namespace korven::ops
