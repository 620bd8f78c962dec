#include "FastReply.h"

#include "Protocol.h"
#include "Protocol2.h"

namespace korven::protocol {

std::optional<std::uint16_t> FastReplyLengthField(std::span<const FastPart> parts) {
    std::size_t length = 1;  // the status instruction
    for (const FastPart& p : parts) length += p.length + kFastPartOverhead;
    if (parts.empty() || length > p2::kMaxLengthField) return std::nullopt;
    return static_cast<std::uint16_t>(length);
}

std::size_t FastReplySize(std::span<const FastPart> parts) {
    std::size_t size = kFastReplyHeaderSize;
    for (const FastPart& p : parts) size += p.length + kFastPartOverhead;
    return size;
}

std::vector<std::uint8_t> EncodeFastPart(std::span<const std::uint8_t> before, std::optional<std::uint16_t> header,
                                         std::uint8_t error, std::uint8_t id, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    if (header) {
        const std::uint16_t lengthField = *header;
        out.assign(std::begin(p2::kHeader), std::end(p2::kHeader));
        out.push_back(kBroadcastId);
        out.push_back(static_cast<std::uint8_t>(lengthField & 0xFF));
        out.push_back(static_cast<std::uint8_t>(lengthField >> 8));
        out.push_back(p2::kStatusInstruction);
    }
    out.push_back(error);
    out.push_back(id);
    out.insert(out.end(), data.begin(), data.end());
    const std::uint16_t crc = p2::Crc16(out, p2::Crc16(before));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

namespace {

std::size_t FindHeader(std::span<const std::uint8_t> bytes, std::uint16_t lengthField) {
    for (std::size_t i = 0; i + kFastReplyHeaderSize <= bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xFF || bytes[i + 2] != 0xFD || bytes[i + 3] != 0x00) continue;
        if (bytes[i + 4] != kBroadcastId || bytes[i + 7] != p2::kStatusInstruction) continue;
        if ((bytes[i + 5] | (bytes[i + 6] << 8)) == lengthField) return i;
    }
    return bytes.size();
}

}  // namespace

FastReplyScan ScanFastReply(std::span<const std::uint8_t> bytes, std::span<const FastPart> parts) {
    FastReplyScan out;
    out.parts.resize(parts.size());
    const auto lengthField = FastReplyLengthField(parts);
    if (!lengthField) return out;
    const std::size_t h = FindHeader(bytes, *lengthField);
    if (h == bytes.size()) return out;
    out.header = true;
    const std::size_t end = h + p2::kPrefixSize + *lengthField;  // one past the packet

    // The running CRC of bytes[h, crcTo).
    std::uint16_t crc = 0;
    std::size_t crcTo = h;
    const auto crcUpTo = [&](std::size_t to) {
        crc = p2::Crc16(bytes.subspan(crcTo, to - crcTo), crc);
        crcTo = to;
        return crc;
    };

    std::size_t pos = h + kFastReplyHeaderSize;
    std::size_t next = 0;  // the first listed device that may still come
    while (next < parts.size() && pos < end && pos + 2 <= bytes.size()) {
        const std::uint8_t id = bytes[pos + 1];
        std::size_t k = next;
        while (k < parts.size() && parts[k].id != id) ++k;
        if (k == parts.size()) {
            ++pos;  // not a part: step over it
            continue;
        }
        const std::size_t partEnd = pos + kFastPartOverhead + parts[k].length;
        if (partEnd > bytes.size()) {
            out.parts[k].state = FastPartState::Truncated;
            break;
        }
        const std::uint16_t sent = static_cast<std::uint16_t>(bytes[partEnd - 2] | (bytes[partEnd - 1] << 8));
        FastPartResult& r = out.parts[k];
        r.state = crcUpTo(partEnd - 2) == sent ? FastPartState::Taken : FastPartState::Checksum;
        r.error = bytes[pos];
        r.dataAt = pos + 2;
        next = k + 1;
        pos = partEnd;
    }
    out.finished = next == parts.size() || pos >= end;
    return out;
}

}  // namespace korven::protocol
