#pragma once
// Which block reads fetch a device's sampled items: items near each other share one read, because a
// few bytes more on the wire cost less than another request, reply header and return delay.

#include <cstdint>
#include <vector>

namespace korven::ops {

struct ReadSpan {
    int start = 0;
    int length = 0;
    bool operator==(const ReadSpan&) const = default;
};

struct ItemPlace {
    int address = 0;
    int width = 1;
};

// The bytes a read of a protocol generation carries besides its data (request, reply header and checksum);
// a gap between items narrower than this is read through.
int TransactionOverheadBytes(int generation);
// What another read costs on the wire, in byte times at `lineRate`: its request and reply overhead and the
// device's return delay (`returnDelayUs` microseconds). A gap no wider than this is cheaper read through.
int SeparateReadCostBytes(int generation, int returnDelayUs, std::uint32_t lineRate);
// The longest block read a generation takes at once.
int LongestRead(int generation);

// Spans covering every item, in ascending order: items whose gap is at most `nearGap` bytes join one
// span, as long as it stays within `longest` bytes.
std::vector<ReadSpan> PlanReadSpans(std::vector<ItemPlace> items, int nearGap, int longest);

}  // namespace korven::ops
