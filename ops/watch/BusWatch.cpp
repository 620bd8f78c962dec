#include "BusWatch.h"

#include "catalogue/ModelTable.h"

namespace korven::ops {

BusWatch::BusWatch(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m)
    : bus_(bus), handle_(handle), generation_(generation), over3m_(over3m) {}

void BusWatch::addDevice(int id, const std::vector<std::string>& itemSpecs) {
    WatchedDevice d;
    d.id = id;
    d.snapshot = std::make_unique<DeviceSession>(generation_, over3m_);
    const ReadAllResult r = d.snapshot->readAll(bus_, handle_, static_cast<std::uint8_t>(id));
    if (!r.ok)
        throw WatchSetupError(true, "device " + std::to_string(id) + " did not answer (status " +
                                        std::to_string(r.status) + ")",
                              r.status);
    d.model = std::string(LookupModelName(d.snapshot->table().deviceType));
    if (d.model.empty()) d.model = "model " + std::to_string(d.snapshot->table().deviceType);
    std::vector<ItemPlace> places;
    for (const std::string& itemText : itemSpecs) {
        std::string error;
        auto item = FindItem(d.snapshot->table(), itemText, error);
        if (!item) throw WatchSetupError(false, "device " + std::to_string(id) + " (" + d.model + "): " + error);
        places.push_back({item->address, item->width});
        d.items.push_back(std::move(*item));
    }
    d.spans = PlanReadSpans(places, TransactionOverheadBytes(generation_), LongestRead(generation_));
    devices_.push_back(std::move(d));
}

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
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        WatchedDevice& d = devices_[i];
        d.fresh = false;
        if (d.lost && seconds < d.retryAt) continue;
        d.fresh = readSpans(d);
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
