#include "PacketDecoder.h"

#include "CaptionBook.h"

#include <array>
#include <cstdio>

namespace korven::trace {

namespace {

constexpr std::uint8_t kStatus2 = 0x55;

// Does not check bounds: the caller must have made sure that p holds at least at + 2 bytes.
std::uint16_t Le16(const std::vector<std::uint8_t>& p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    // CRC-16, polynomial 0x8005, initial 0, no reflection, no final XOR; one table lookup per byte.
    static const auto kTable = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            // Entry i is the CRC of the single byte i. For i = 1, seven shifts take 0x0100 to
            // 0x8000, and the eighth drops the top bit and leaves 0x8005.
            std::uint16_t c = static_cast<std::uint16_t>(i << 8);
            for (int b = 0; b < 8; ++b) c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
            t[i] = c;
        }
        return t;
    }();
    std::uint16_t crc = 0;
    // The CRC's high byte, combined with the next byte, picks the entry; the cast drops what the
    // shift pushes above 16 bits.
    for (const std::uint8_t b : bytes) crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

std::optional<DecodedPacket> Decode1(std::span<const std::uint8_t> raw, Role role) {
    // The length byte counts everything after itself, checksum included, and four bytes come up to
    // and including it. A packet of 8 bytes thus carries length 4. The size test comes first so
    // that raw[3] exists.
    if (raw.size() < 6 || raw[3] < 2 || raw.size() != static_cast<std::size_t>(raw[3]) + 4) return std::nullopt;
    DecodedPacket p;
    p.protocol = 1;
    p.role = role;
    p.id = raw[2];
    unsigned sum = 0;
    // The sum leaves out the two header bytes and the checksum itself. For 01 04 02 24 02 (hex) it
    // is 0x2D, whose inverted low byte is 0xD2. A mismatch only clears checksumOk; the packet is
    // still returned.
    for (std::size_t i = 2; i + 1 < raw.size(); ++i) sum += raw[i];
    p.checksumOk = static_cast<std::uint8_t>(~sum) == raw.back();
    if (role == Role::Status)
        p.error = raw[4];
    else
        p.instruction = raw[4];
    p.params.assign(raw.begin() + 5, raw.end() - 1);
    return p;
}

std::optional<DecodedPacket> Decode2(std::span<const std::uint8_t> raw) {
    // Ten bytes are the smallest packet: four of header, the ID, two of length, the instruction
    // and two of CRC. The length counts from the instruction on, hence the 7 bytes added below.
    if (raw.size() < 10) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(raw[5] | (raw[6] << 8));
    if (length < 3 || raw.size() != length + 7) return std::nullopt;
    DecodedPacket p;
    p.protocol = 2;
    p.id = raw[4];
    p.instruction = raw[7];
    // The CRC covers the bytes as sent, so it must be computed before the stuffing is taken out.
    p.checksumOk = Crc16(raw.first(raw.size() - 2)) == static_cast<std::uint16_t>(raw[raw.size() - 2] |
                                                                                   (raw.back() << 8));
    // Parameters without the stuffing byte after every FF FF FD (counting the instruction before them).
    const auto region = raw.subspan(7, raw.size() - 9);
    p.params.reserve(region.size());
    // Starts at 1 because region[0] is the instruction, which is not a parameter but may begin the
    // pattern.
    for (std::size_t i = 1; i < region.size(); ++i) {
        p.params.push_back(region[i]);
        // FF FF FD FD 05 becomes FF FF FD 05: the first FD is kept and the one after it skipped.
        // FF FF FD before any other byte stays whole.
        if (i >= 2 && region[i] == 0xFD && region[i - 1] == 0xFF && region[i - 2] == 0xFF && i + 1 < region.size() &&
            region[i + 1] == 0xFD)
            ++i;
    }
    // Here the packet itself tells its direction. The error byte leads the parameters and is moved
    // out, so that params holds only data; the empty test must come before front().
    if (p.instruction == kStatus2 && !p.params.empty()) {
        p.role = Role::Status;
        p.error = p.params.front();
        p.params.erase(p.params.begin());
    }
    return p;
}

// A little-endian value of 1, 2 or 4 bytes.
std::optional<std::uint32_t> ValueOf(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 1 && bytes.size() != 2 && bytes.size() != 4) return std::nullopt;
    std::uint32_t v = 0;
    // Goes from the last byte to the first, so that 00 02 gives 512.
    for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

std::string DataText(std::span<const std::uint8_t> data) {
    if (const auto v = ValueOf(data)) return std::to_string(*v);
    return std::to_string(data.size()) + " bytes";
}

void AppendCaption(std::string& out, const CaptionBook* captions, std::uint8_t id, const AccessRange& r) {
    // A broadcast addresses no single device, so there is no one model to take a caption from.
    if (captions == nullptr || id == kBroadcastId) return;
    const std::string_view c = captions->caption(id, r.address, r.length);
    if (c.empty()) return;
    out += " (";
    out += c;
    out += ')';
}

// Number of records of a sync or bulk instruction, by protocol and instruction; 0 when malformed.
std::size_t RecordCount(const DecodedPacket& p) {
    const auto& q = p.params;
    const bool v1 = p.protocol == 1;
    switch (p.instruction) {
    case 0x82:  // sync read: address, length, then IDs
    case 0x8A:  // fast sync read: laid out as the sync read
        return q.size() > 4 ? q.size() - 4 : 0;
    case 0x83: {  // sync write: address, length, then ID + data per device
        const std::size_t head = v1 ? 2 : 4;
        if (q.size() <= head) return 0;
        const std::size_t len = v1 ? q[1] : Le16(q, 2);
        return (q.size() - head) / (len + 1);
    }
    case 0x9A:  // fast bulk read: laid out as the bulk read of 2.0
        return q.size() / 5;
    case 0x92:  // bulk read: 1.0 a 0 then (length, ID, address); 2.0 (ID, address, length)
        return v1 ? (q.size() > 1 ? (q.size() - 1) / 3 : 0) : q.size() / 5;
    case 0x93: {  // bulk write: (ID, address, length, data)
        std::size_t n = 0;
        for (std::size_t i = 0; i + 5 <= q.size(); ++n) i += 5u + std::size_t{Le16(q, i + 3)};
        return n;
    }
    default: return 0;
    }
}

}  // namespace

int ProtocolOfHeader(std::span<const std::uint8_t> raw) {
    if (raw.size() < 2 || raw[0] != 0xFF || raw[1] != 0xFF) return 0;
    // No valid 1.0 packet is taken for 2.0 here: the fourth byte would be its length, and Decode1
    // requires at least 2.
    if (raw.size() >= 4 && raw[2] == 0xFD && raw[3] == 0x00) return 2;
    return 1;
}

// The role matters for protocol 1.0 only. Nothing is returned for an unknown header or a size that
// contradicts the length field.
std::optional<DecodedPacket> DecodePacket(std::span<const std::uint8_t> raw, Role role) {
    switch (ProtocolOfHeader(raw)) {
    case 1: return Decode1(raw, role);
    case 2: return Decode2(raw);
    default: return std::nullopt;
    }
}

bool IsInstructionCode(std::uint8_t code) {
    DecodedPacket p;
    p.role = Role::Instruction;
    p.instruction = code;
    return !InstructionName(p).starts_with("instruction 0x");
}

std::string InstructionName(const DecodedPacket& p) {
    if (p.role == Role::Status) return "status";
    switch (p.instruction) {
    case 0x01: return "ping";
    case 0x02: return "read";
    case 0x03: return "write";
    case 0x04: return "reg write";
    case 0x05: return "action";
    case 0x06: return "factory reset";
    case 0x08: return "reboot";
    case 0x0D: return "system write";
    case 0x10: return "clear";
    case 0x82: return "sync read";
    case 0x83: return "sync write";
    case 0x8A: return "fast sync read";
    case 0x9A: return "fast bulk read";
    case 0x92: return "bulk read";
    case 0x93: return "bulk write";
    default: break;
    }
    std::array<char, 20> unnamed{};
    std::snprintf(unnamed.data(), unnamed.size(), "instruction 0x%02X", static_cast<unsigned>(p.instruction));
    return unnamed.data();
}

std::string IdText(std::uint8_t id) { return id == kBroadcastId ? std::string("broadcast") : std::to_string(id); }

// In protocol 1.0 each bit is an error of its own: 0x24 gives "overheating, overload". In 2.0 the
// low seven bits are one number and the top bit an alert: 0x84 gives "data range, hardware alert".
// Zero gives an empty string.
std::string ErrorWords(int protocol, std::uint8_t error) {
    std::string out;
    const auto add = [&](std::string_view w) {
        if (!out.empty()) out += ", ";
        out += w;
    };
    if (protocol == 1) {
        static constexpr std::string_view kBits[] = {"input voltage", "angle limit", "overheating", "range",
                                                     "checksum",      "overload",    "instruction", "bit 7"};
        for (int b = 0; b < 8; ++b)
            if (error & (1u << b)) add(kBits[b]);
        return out;
    }
    static constexpr std::string_view kNumbers[] = {"",           "result fail", "instruction error",
                                                    "CRC error",  "data range",  "data length",
                                                    "data limit", "access"};
    const unsigned number = error & 0x7Fu;
    if (number >= 1 && number <= 7)
        add(kNumbers[number]);
    else if (number != 0)
        add("error " + std::to_string(number));
    if (error & 0x80u) add("hardware alert");
    return out;
}

// A range is returned only if the parameter count fits the instruction, so callers may rely on the
// address bytes being there. A write's length is what remains after the address.
std::optional<AccessRange> AccessOf(const DecodedPacket& p) {
    if (p.role != Role::Instruction) return std::nullopt;
    const auto& q = p.params;
    const bool v1 = p.protocol == 1;
    switch (p.instruction) {
    case 0x02:  // read: address, length
        if (v1 && q.size() == 2) return AccessRange{q[0], q[1]};
        if (!v1 && q.size() == 4) return AccessRange{Le16(q, 0), Le16(q, 2)};
        return std::nullopt;
    case 0x03:
    case 0x04:  // write, reg write: address, data
        if (v1 && q.size() >= 2) return AccessRange{q[0], static_cast<std::uint16_t>(q.size() - 1)};
        if (!v1 && q.size() >= 3) return AccessRange{Le16(q, 0), static_cast<std::uint16_t>(q.size() - 2)};
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::string Summary(const DecodedPacket& p, const CaptionBook* captions) {
    std::string out = InstructionName(p);
    if (p.role == Role::Status) {
        if (!p.params.empty()) out += (p.params.size() == 1 || p.params.size() == 2 || p.params.size() == 4 ? " -> " : " +") + DataText(p.params);
        return out;
    }
    const auto& q = p.params;
    const bool v1 = p.protocol == 1;
    if (const auto r = AccessOf(p)) {
        out += ' ' + std::to_string(r->address);
        if (p.instruction == 0x02) {
            out += " +" + std::to_string(r->length);
        } else {
            const auto data = std::span<const std::uint8_t>(q).subspan(v1 ? 1 : 2);
            if (const auto v = ValueOf(data))
                out += " = " + std::to_string(*v);
            else
                out += " +" + std::to_string(data.size());
        }
        AppendCaption(out, captions, p.id, *r);
        return out;
    }
    switch (p.instruction) {
    case 0x06:
        if (!v1 && q.size() == 1)
            out += q[0] == 0x01 ? " (all but ID)" : q[0] == 0x02 ? " (all but ID and rate)" : " (all)";
        break;
    case 0x82:
    case 0x83:
    case 0x8A:
        if (q.size() >= (v1 ? 2u : 4u)) {
            const unsigned address = v1 ? q[0] : Le16(q, 0);
            const unsigned length = v1 ? q[1] : Le16(q, 2);
            const std::size_t n = RecordCount(p);
            out += ' ' + std::to_string(address) + " +" + std::to_string(length) + (p.instruction == 0x83 ? " to " : " from ") +
                   std::to_string(n) + (n == 1 ? " ID" : " IDs");
        }
        break;
    case 0x92:
    case 0x93:
    case 0x9A: {
        const std::size_t n = RecordCount(p);
        out += ' ' + std::to_string(n) + (n == 1 ? " ID" : " IDs");
        break;
    }
    default:
        if (p.instruction != 0x01 && p.instruction != 0x05 && p.instruction != 0x08 && !q.empty())
            out += " +" + std::to_string(q.size());
        break;
    }
    return out;
}

std::string TransactionSummary(const DecodedPacket& request, const DecodedPacket* reply, const CaptionBook* captions) {
    std::string out = Summary(request, captions);
    const auto r = AccessOf(request);
    if (reply == nullptr || reply->role != Role::Status || request.instruction != 0x02 || !r || reply->params.empty())
        return out;
    // "read 36 +2 (Present Position)" becomes "read 36 +2 -> 512 (Present Position)".
    const std::string head = InstructionName(request) + ' ' + std::to_string(r->address) + " +" + std::to_string(r->length);
    const std::string tail = out.substr(head.size());
    return head + " -> " + DataText(reply->params) + tail;
}

}  // namespace korven::trace
