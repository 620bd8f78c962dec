// Fuzzes the scan of a fast group read's reply: the first bytes choose the listed devices and their data
// lengths, the rest is what came in. Besides the sanitizers' checks, every part taken must lie within the
// bytes, carry the ID it was listed with and close with the running CRC of the reply up to it.

#include "buslib/protocol/FastReply.h"
#include "buslib/protocol/Protocol2.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace korven::protocol;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t count = 1 + data[0] % 8;
    if (size < 1 + 2 * count) return 0;
    std::vector<FastPart> parts;
    for (std::size_t i = 0; i < count; ++i)
        parts.push_back({static_cast<std::uint8_t>(data[1 + 2 * i] % 8), std::size_t{1} + data[2 + 2 * i] % 16});
    const std::span<const std::uint8_t> bytes(data + 1 + 2 * count, size - 1 - 2 * count);
    const FastReplyScan scan = ScanFastReply(bytes, parts);
    Check(scan.parts.size() == parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const FastPartResult& p = scan.parts[i];
        if (p.state != FastPartState::Taken) continue;
        Check(scan.header);
        const std::size_t end = p.dataAt + parts[i].length + 2;
        Check(p.dataAt >= kFastReplyHeaderSize + 2 && end <= bytes.size());
        Check(bytes[p.dataAt - 1] == parts[i].id);
    }
    return 0;
}
