// Fuzzes the packet parser that reads device replies: arbitrary bytes, fed in arbitrary pieces, under
// either protocol and any size limit. Besides the sanitizers' checks, every packet handed out must be
// framed exactly as the codec would frame it, and must lie within the limit.

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol1.h"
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

void CheckPacket(const ParseResult& r, ProtocolVersion version, std::size_t limit) {
    if (r.fault != ParseFault::None) return;
    const Packet& p = r.packet;
    Check(p.raw.size() <= limit);
    const std::vector<std::uint8_t> again = version == ProtocolVersion::V1
                                                ? p1::EncodeInstruction(p.id, p.instruction, p.params)
                                                : p2::EncodeInstruction(p.id, p.instruction, p.params);
    Check(again == p.raw);
    Check(p.id == (version == ProtocolVersion::V1 ? p.raw[2] : p.raw[4]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const ProtocolVersion version = (data[0] & 1) ? ProtocolVersion::V2 : ProtocolVersion::V1;
    const std::size_t piece = 1 + (data[0] >> 1);                 // 1 .. 128 bytes per feed
    const std::size_t limit = static_cast<std::size_t>(data[1]) * 4;  // 0 = protocol maximum
    PacketParser parser(version, limit);
    const std::size_t effectiveLimit = parser.maxPacketSize();

    const std::span<const std::uint8_t> stream(data + 2, size - 2);
    std::size_t fed = 0;
    while (fed < stream.size()) {
        const std::size_t n = std::min(piece, stream.size() - fed);
        parser.feed(stream.subspan(fed, n));
        fed += n;
        while (auto r = parser.next()) {
            CheckPacket(*r, version, effectiveLimit);
            Check(r->offset < parser.streamOffset());
        }
        Check(parser.pending() <= stream.size());
    }
    while (auto r = parser.salvage()) {
        CheckPacket(*r, version, effectiveLimit);
        while (auto n = parser.next()) CheckPacket(*n, version, effectiveLimit);
    }

    // Stuffing is undone exactly.
    const std::vector<std::uint8_t> region(stream.begin(), stream.end());
    const auto unstuffed = p2::Unstuff(p2::Stuff(region));
    Check(unstuffed.has_value() && *unstuffed == region);
    if (const auto plain = p2::Unstuff(region)) Check(p2::Stuff(*plain) == region);
    return 0;
}
