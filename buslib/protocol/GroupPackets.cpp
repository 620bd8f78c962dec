#include "GroupPackets.h"

namespace korven::protocol {

namespace {

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint16_t Le16(std::span<const std::uint8_t> p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> SyncReadParams(std::uint16_t address, std::uint16_t length,
                                         std::span<const std::uint8_t> ids) {
    std::vector<std::uint8_t> out;
    out.reserve(4 + ids.size());
    PutLe16(out, address);
    PutLe16(out, length);
    out.insert(out.end(), ids.begin(), ids.end());
    return out;
}

std::vector<std::uint8_t> BulkReadParams(ProtocolVersion version, std::span<const GroupSlot> slots) {
    std::vector<std::uint8_t> out;
    if (version == ProtocolVersion::V1) {
        out.push_back(0x00);
        for (const GroupSlot& s : slots) {
            out.push_back(static_cast<std::uint8_t>(s.length));
            out.push_back(s.id);
            out.push_back(static_cast<std::uint8_t>(s.address));
        }
        return out;
    }
    for (const GroupSlot& s : slots) {
        out.push_back(s.id);
        PutLe16(out, s.address);
        PutLe16(out, s.length);
    }
    return out;
}

std::vector<std::uint8_t> BulkWriteParams(std::span<const GroupSlot> slots, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (const GroupSlot& s : slots) {
        out.push_back(s.id);
        PutLe16(out, s.address);
        PutLe16(out, s.length);
        const auto bytes = data.subspan(at, s.length);
        out.insert(out.end(), bytes.begin(), bytes.end());
        at += s.length;
    }
    return out;
}

std::optional<std::vector<GroupSlot>> ParseBulkRead(ProtocolVersion version, std::span<const std::uint8_t> params) {
    std::vector<GroupSlot> slots;
    if (version == ProtocolVersion::V1) {
        if (params.empty() || params[0] != 0x00 || (params.size() - 1) % 3 != 0) return std::nullopt;
        for (std::size_t at = 1; at < params.size(); at += 3)
            slots.push_back({params[at + 1], params[at + 2], params[at]});
    } else {
        if (params.size() % 5 != 0) return std::nullopt;
        for (std::size_t at = 0; at < params.size(); at += 5)
            slots.push_back({params[at], Le16(params, at + 1), Le16(params, at + 3)});
    }
    if (slots.empty()) return std::nullopt;
    return slots;
}

}  // namespace korven::protocol
