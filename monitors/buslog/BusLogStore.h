#pragma once
// The bus log's packets: the last 100,000 lines of the packet trace in a ring of fixed size, filled from
// whatever thread runs a bus transaction and read by the window. Each entry keeps at most 64 of its
// packet's bytes, so the store's memory does not grow with the traffic.

#include "bus/trace/TraceLines.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace korven::monitors {

struct BusLogRow {
    std::uint64_t timeUs = 0;
    trace::Direction direction = trace::Direction::Sent;
    bool outcomeOnly = false;
    int id = -1;  // -1: none (noise)
    std::string instruction;
    std::string summary;
    std::string errors;
    std::int64_t roundTripUs = -1;  // -1: none
    std::string outcome;
    std::string origin;
    std::vector<std::uint8_t> bytes;  // at most kKeptBytes
    std::uint32_t byteCount = 0;      // the packet's full size
    bool fault = false;
};

class BusLogStore {
public:
    static constexpr std::size_t kCapacity = 100'000;
    static constexpr std::size_t kKeptBytes = 64;

    explicit BusLogStore(std::size_t capacity = kCapacity);

    void append(const std::vector<trace::TraceLine>& lines);
    void clear();

    // Sequence numbers: the n-th row ever appended is n (from 0). Rows before first() are gone.
    std::uint64_t first() const;
    std::uint64_t end() const;
    // Copies of the rows [from, to) that are still held.
    std::vector<BusLogRow> rows(std::uint64_t from, std::uint64_t to) const;
    // Shows one row, if it is still held, to `look`.
    template <typename Look>
    bool with(std::uint64_t n, Look&& look) const {
        std::lock_guard lock(mutex_);
        if (n < first_ || n >= end_) return false;
        look(ring_[static_cast<std::size_t>(n % capacity_)]);
        return true;
    }
    std::size_t capacity() const { return capacity_; }

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::vector<BusLogRow> ring_;
    std::uint64_t first_ = 0;
    std::uint64_t end_ = 0;
};

}  // namespace korven::monitors
