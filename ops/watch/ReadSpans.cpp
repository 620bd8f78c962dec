#include "ReadSpans.h"

#include <algorithm>

namespace korven::ops {

// Protocol 1: request FF FF ID LEN INS ADDR N CHK (8) + reply FF FF ID LEN ERR ... CHK (6).
// Protocol 2: request of 14 bytes + reply FF FF FD 00 ID LENL LENH 55 ERR ... CRCL CRCH (11).
int TransactionOverheadBytes(int generation) { return generation == 1 ? 14 : 25; }

int SeparateReadCostBytes(int generation, int returnDelayUs, std::uint32_t lineRate) {
    // 10 bits a byte: a byte time is 10 / rate seconds; the delay is rounded up to whole bytes.
    const long long delayBytes = (static_cast<long long>(returnDelayUs) * lineRate + 9'999'999) / 10'000'000;
    return TransactionOverheadBytes(generation) + static_cast<int>(delayBytes);
}

// Protocol 1 reads at most 253 bytes at once; the later protocol far more, but a shorter read keeps the
// reply time-out of a lost device short.
int LongestRead(int generation) { return generation == 1 ? 253 : 1024; }

std::vector<ReadSpan> PlanReadSpans(std::vector<ItemPlace> items, int nearGap, int longest) {
    std::sort(items.begin(), items.end(), [](const ItemPlace& a, const ItemPlace& b) { return a.address < b.address; });
    std::vector<ReadSpan> spans;
    for (const ItemPlace& it : items) {
        const int end = it.address + it.width;
        if (!spans.empty()) {
            ReadSpan& last = spans.back();
            const int lastEnd = last.start + last.length;
            if (it.address - lastEnd <= nearGap && std::max(end, lastEnd) - last.start <= longest) {
                last.length = std::max(end, lastEnd) - last.start;
                continue;
            }
        }
        spans.push_back({it.address, it.width});
    }
    return spans;
}

}  // namespace korven::ops
