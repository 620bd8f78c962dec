/*
 * Keeps a snapshot of each device's table current by reading only the address spans its items
 * need. addDevice does the slow work once: a whole read, the item lookup and the span plan. Each
 * sample() then runs readGroups for answering devices that can share a request, walks the device
 * list, reads the others through readSpans, and turns success or failure into the fresh, lost and
 * retry state. Both readers use buffer_ as scratch space, raise portFailed_ on an I/O error and
 * apply the bytes to the device's snapshot.
 */
#include "BusWatch.h"

#include "catalogue/ModelTable.h"
#include "catalogue/registry/DeviceRegistry.h"

#include <algorithm>

namespace korven::ops {

namespace {

// Return Delay Time: 2 us a unit; a model without the register answers at once.
int ReturnDelayUs(const DeviceSession& snapshot) {
    std::string error;
    const auto item = FindItem(snapshot.table(), "Return Delay Time", error);
    if (!item) return 0;
    const auto bytes = snapshot.itemBytes(item->address);
    return bytes.empty() ? 0 : 2 * bytes[0];
}

}  // namespace

BusWatch::BusWatch(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m, std::uint32_t lineRate)
    : bus_(bus), handle_(handle), generation_(generation), over3m_(over3m), lineRate_(lineRate) {}

void BusWatch::addDevice(int id, const std::vector<std::string>& itemSpecs) {
    addDevice(id, [&](const WorkingTable& table) {
        std::vector<WatchItem> items;
        for (const std::string& itemText : itemSpecs) {
            std::string error;
            auto item = FindItem(table, itemText, error);
            // One text without a match ends the setup. busFailure is false here, so a caller can
            // tell a missing item from a device that did not answer.
            if (!item) {
                const std::string model(LookupModelName(table.deviceType));
                throw WatchSetupError(false, "device " + std::to_string(id) + " (" +
                                                 (model.empty() ? "model " + std::to_string(table.deviceType) : model) +
                                                 "): " + error);
            }
            items.push_back(std::move(*item));
        }
        return items;
    });
}

// The steps build on each other: the whole read supplies model number and table, the table
// supplies the items, and the items with the return delay supply the spans. The device joins
// devices_ last, so a throw from the read or from pick leaves the list unchanged.
void BusWatch::addDevice(int id, const ItemPicker& pick) {
    WatchedDevice d;
    d.id = id;
    d.snapshot = std::make_unique<DeviceSession>(generation_, over3m_);
    const ReadAllResult r = d.snapshot->readAll(bus_, handle_, static_cast<std::uint8_t>(id));
    if (!r.ok)
        throw WatchSetupError(true, "device " + std::to_string(id) + " did not answer (status " +
                                        std::to_string(r.status) + ")",
                              r.status);
    const std::uint16_t model = d.snapshot->table().deviceType;
    d.model = std::string(LookupModelName(model));
    if (d.model.empty()) d.model = "model " + std::to_string(model);
    const DeviceModel* entry = FindDevice(generation_, model);
    // The order of the tests matters: groupReads is true only with a non-null entry, and fastReads
    // tests groupReads before it dereferences entry to judge the firmware byte.
    d.groupReads = entry != nullptr && entry->groupReads;
    d.fastReads = d.groupReads && generation_ != 1 &&
                  entry->fastGroupReads(d.snapshot->image()[static_cast<std::size_t>(entry->identity.firmwareAddress)]);
    d.items = pick(d.snapshot->table());
    std::vector<ItemPlace> places;
    for (const WatchItem& item : d.items) places.push_back({item.address, item.width});
    // Gaps up to this many bytes are read through. For generation 2, a register value of 250 (500
    // us) at 1,000,000 baud costs 50 byte times, plus 25 of overhead: items up to 75 bytes apart
    // may share a span.
    const int joinGap = SeparateReadCostBytes(generation_, ReturnDelayUs(*d.snapshot), lineRate_);
    d.spans = PlanReadSpans(places, joinGap, LongestRead(generation_));
    devices_.push_back(std::move(d));
}

// Stops at the first failure, so spans applied before it keep their new bytes in the snapshot
// although the sample counts as failed. A device without spans returns true with no bus traffic.
bool BusWatch::readSpans(WatchedDevice& d) {
    for (const ReadSpan& s : d.spans) {
        buffer_.resize(static_cast<std::size_t>(s.length));
        std::uint16_t status = 0;
        ++transactions_;
        const bool ok = bus_.ReadBlockData(handle_, static_cast<std::uint8_t>(d.id), static_cast<std::uint16_t>(s.start),
                                           buffer_.data(), s.length, &status) != 0;
        d.lastStatus = status;
        if (status == VARNEL_STATUS_IO_ERROR) portFailed_ = true;
        if (!ok) return false;
        d.snapshot->apply(buffer_, s.start, false);
    }
    return true;
}

// ok runs parallel to due, and a mark cleared here keeps the device out of the later rounds. With
// three spans on one device and one on another, round 0 is a group read and rounds 1 and 2 are
// plain reads of the first device.
void BusWatch::readGroups(std::vector<WatchedDevice*>& due, std::vector<bool>& ok) {
    std::size_t rounds = 0;
    for (const WatchedDevice* d : due) rounds = std::max(rounds, d->spans.size());
    std::vector<std::size_t> members;
    for (std::size_t round = 0; round < rounds; ++round) {
        members.clear();
        for (std::size_t i = 0; i < due.size(); ++i)
            if (ok[i] && round < due[i]->spans.size()) members.push_back(i);
        if (members.empty()) break;
        if (members.size() == 1) {
            // One device left in this round: a plain read of its span.
            WatchedDevice& d = *due[members[0]];
            const ReadSpan& s = d.spans[round];
            buffer_.resize(static_cast<std::size_t>(s.length));
            std::uint16_t status = 0;
            ++transactions_;
            ok[members[0]] = bus_.ReadBlockData(handle_, static_cast<std::uint8_t>(d.id),
                                                static_cast<std::uint16_t>(s.start), buffer_.data(), s.length,
                                                &status) != 0;
            d.lastStatus = status;
            if (status == VARNEL_STATUS_IO_ERROR) portFailed_ = true;
            if (ok[members[0]]) d.snapshot->apply(buffer_, s.start, false);
            continue;
        }
        items_.clear();
        std::size_t total = 0;
        // A sync read carries one start and length for all its members, so a single differing span
        // forces a bulk read. Likewise one member without fast reads turns the fast form off for
        // this round.
        bool sameSpan = true;
        bool fast = fastReadsOn_ && bus_.FastSyncReadData != nullptr && bus_.FastBulkReadData != nullptr;
        const ReadSpan& firstSpan = due[members[0]]->spans[round];
        for (const std::size_t i : members) {
            const ReadSpan& s = due[i]->spans[round];
            sameSpan = sameSpan && s == firstSpan;
            fast = fast && due[i]->fastReads;
            items_.push_back({static_cast<std::uint8_t>(due[i]->id), 0, static_cast<std::uint16_t>(s.start),
                              static_cast<std::uint16_t>(s.length)});
            total += static_cast<std::size_t>(s.length);
        }
        buffer_.resize(total);
        // statuses_ is reused between rounds. Starting each entry as a timeout keeps an old status
        // from passing for a reply if the call leaves the entry unwritten.
        statuses_.assign(members.size(), VARNEL_STATUS_TIMEOUT);
        std::uint16_t status = 0;
        ++transactions_;
        const auto count = static_cast<std::int32_t>(items_.size());
        if (sameSpan && generation_ != 1 && bus_.SyncReadData != nullptr) {
            std::vector<std::uint8_t> ids;
            for (const VarnelBulkItem& it : items_) ids.push_back(it.id);
            const auto start = static_cast<std::uint16_t>(firstSpan.start);
            if (fast)
                (void)bus_.FastSyncReadData(handle_, start, firstSpan.length, ids.data(), count, buffer_.data(),
                                            statuses_.data(), &status);
            else
                (void)bus_.SyncReadData(handle_, start, firstSpan.length, ids.data(), count, buffer_.data(),
                                        statuses_.data(), &status);
        } else if (fast) {
            (void)bus_.FastBulkReadData(handle_, items_.data(), count, buffer_.data(), statuses_.data(), &status);
        } else {
            (void)bus_.BulkReadData(handle_, items_.data(), count, buffer_.data(), statuses_.data(), &status);
        }
        // Replies lie end to end in member order, so the offset moves on even past a member that
        // failed: with lengths 4 and 10 the second reply starts at byte 4 either way.
        std::size_t at = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            WatchedDevice& d = *due[members[k]];
            const std::size_t length = items_[k].length;
            d.lastStatus = statuses_[k];
            if (statuses_[k] == VARNEL_STATUS_IO_ERROR) portFailed_ = true;
            const bool answered = statuses_[k] < 0x100 && (statuses_[k] & RefusedBits()) == 0;
            ok[members[k]] = answered;
            if (answered)
                d.snapshot->apply(std::span<const std::uint8_t>(buffer_.data() + at, length), items_[k].address, false);
            at += length;
        }
    }
}

// For generation 1 the mask holds bits 3, 4 and 6, so a reply with status 0x20 still delivers its
// data while 0x08 does not. Otherwise the low seven bits each refuse, and 0x80 alone passes.
std::uint8_t BusWatch::RefusedBits() const { return generation_ == 1 ? 0x58 : 0x7F; }

std::optional<double> BusWatch::nextRetry() const {
    std::optional<double> next;
    for (const WatchedDevice& d : devices_)
        if (d.lost && (!next || d.retryAt < *next)) next = d.retryAt;
    return next;
}

bool BusWatch::allLost() const {
    for (const WatchedDevice& d : devices_)
        if (!d.lost) return false;
    return !devices_.empty();
}

std::vector<DeviceEvent> BusWatch::sample(double seconds) {
    std::vector<DeviceEvent> events(devices_.size(), DeviceEvent::None);
    portFailed_ = false;
    // Who takes part in the group reads: answering devices whose model has them, when there are two.
    const bool groups = groupReadsOn_ && bus_.BulkReadData != nullptr;
    std::vector<WatchedDevice*> grouped;
    std::vector<bool> ok;
    std::vector<std::size_t> groupedIndex;
    if (groups) {
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            WatchedDevice& d = devices_[i];
            if (d.groupReads && !d.lost) {
                grouped.push_back(&d);
                groupedIndex.push_back(i);
            }
        }
        if (grouped.size() < 2) {
            grouped.clear();
            groupedIndex.clear();
        }
        ok.assign(grouped.size(), true);
        if (!grouped.empty()) readGroups(grouped, ok);
    }
    // groupedIndex is in ascending order, so one cursor is enough to match its entries to the
    // device list.
    std::size_t g = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        WatchedDevice& d = devices_[i];
        d.fresh = false;
        if (g < groupedIndex.size() && groupedIndex[g] == i) {
            d.fresh = ok[g++];
        } else {
            if (d.lost && seconds < d.retryAt) continue;
            d.fresh = readSpans(d);
        }
        if (d.fresh) {
            if (d.lost) events[i] = DeviceEvent::Back;
            d.lost = false;
            d.failures = 0;
            continue;
        }
        if (d.failures++ == 0) d.failingSince = seconds;
        if (!d.lost && d.failures >= kLostAfter) {
            d.lost = true;
            events[i] = DeviceEvent::Lost;
        }
        if (d.lost) d.retryAt = seconds + kRetryPeriod;
    }
    return events;
}

}  // namespace korven::ops
