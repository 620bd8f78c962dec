/*
 * Keeps trace rows in a ring addressed by a sequence number that keeps growing, row n living in
 * slot n % capacity_. Appending fills the vector up to its capacity and then overwrites the oldest
 * slot. Every access takes the mutex, and rows() hands out copies, so its caller can work on them
 * without holding up writers.
 */
#include "BusLogStore.h"

#include <algorithm>

namespace korven::monitors {

BusLogStore::BusLogStore(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

void BusLogStore::append(const std::vector<trace::TraceLine>& lines) {
    std::lock_guard lock(mutex_);
    for (const trace::TraceLine& l : lines) {
        BusLogRow row;
        row.timeUs = l.timeUs;
        row.direction = l.direction;
        row.outcomeOnly = l.outcomeOnly;
        row.id = l.id ? *l.id : -1;
        row.instruction = l.instruction;
        row.summary = l.summary;
        row.errors = l.errors;
        row.roundTripUs = l.roundTripUs ? static_cast<std::int64_t>(*l.roundTripUs) : -1;
        row.outcome = l.outcome;
        row.origin = l.origin;
        row.byteCount = static_cast<std::uint32_t>(l.bytes.size());
        row.bytes.assign(l.bytes.begin(), l.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(kKeptBytes, l.bytes.size())));
        row.fault = l.fault;
        if (ring_.size() < capacity_)
            ring_.push_back(std::move(row));
        else
            ring_[static_cast<std::size_t>(end_ % capacity_)] = std::move(row);
        ++end_;
        // With capacity 4, row 5 goes into slot 1, end_ becomes 6 and first_ becomes 2, leaving
        // rows 2 to 5 readable.
        if (end_ - first_ > capacity_) first_ = end_ - capacity_;
    }
}

void BusLogStore::clear() {
    std::lock_guard lock(mutex_);
    // The ring and the numbering stay as they are: restarting either one alone would break the
    // match between row number and slot.
    first_ = end_;
}

std::uint64_t BusLogStore::first() const {
    std::lock_guard lock(mutex_);
    return first_;
}

std::uint64_t BusLogStore::end() const {
    std::lock_guard lock(mutex_);
    return end_;
}

std::vector<BusLogRow> BusLogStore::rows(std::uint64_t from, std::uint64_t to) const {
    std::lock_guard lock(mutex_);
    from = std::max(from, first_);
    to = std::min(to, end_);
    std::vector<BusLogRow> out;
    if (from >= to) return out;
    out.reserve(static_cast<std::size_t>(to - from));
    for (std::uint64_t n = from; n < to; ++n) out.push_back(ring_[static_cast<std::size_t>(n % capacity_)]);
    return out;
}

}  // namespace korven::monitors
