/*
 * Cuts a byte stream, fed in pieces of any size, into packets and faults. feed() only appends;
 * next() locates a header, lets examine() judge the candidate there, then advances head_ past a
 * valid packet or by one byte after a fault. Each call yields at most one result, so next() is
 * repeated until it returns nothing. Buffer indexes hold only until drop(), which may shift
 * buffer_; base_ grows by the same amount, so stream offsets stay stable.
 */
#include "PacketParser.h"

#include "Protocol1.h"
#include "Protocol2.h"

#include <algorithm>

namespace korven::protocol {

namespace {

std::size_t ProtocolMaximum(ProtocolVersion version) {
    return version == ProtocolVersion::V1 ? p1::kMaxPacketSize : p2::kMaxPacketSize;
}

// Held bytes are moved to the front of the buffer once this many have been consumed.
constexpr std::size_t kCompactThreshold = 4096;

}  // namespace

// version_ must be set before the body runs, because the limit is chosen from it.
PacketParser::PacketParser(ProtocolVersion version, std::size_t maxPacketSize) : version_(version) {
    setMaxPacketSize(maxPacketSize);
}

void PacketParser::setMaxPacketSize(std::size_t maxPacketSize) {
    const std::size_t limit = ProtocolMaximum(version_);
    maxPacketSize_ = (maxPacketSize == 0 || maxPacketSize > limit) ? limit : maxPacketSize;
}

void PacketParser::feed(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void PacketParser::Reset() {
    // Counts the discarded bytes into the stream position, so streamOffset() is the same before
    // and after a reset.
    base_ += buffer_.size();
    buffer_.clear();
    head_ = 0;
    noise_ = 0;
}

void PacketParser::drop(std::size_t uptoIndex) {
    head_ = std::min(uptoIndex, buffer_.size());
    // Requiring half the buffer to be consumed means an erase never moves more bytes than it
    // frees. With 10000 bytes held, head_ at 4096 stays put and compaction waits until it reaches
    // 5000.
    if (head_ >= kCompactThreshold && head_ * 2 >= buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
        base_ += head_;
        head_ = 0;
    }
}

std::size_t PacketParser::findHeader(std::size_t from) const {
    const std::size_t n = buffer_.size();
    if (version_ == ProtocolVersion::V1) {
        // 0xFF 0xFF and an ID that is not 0xFF.
        for (std::size_t i = from; i < n; ++i) {
            if (buffer_[i] != 0xFF) continue;
            if (i + 1 == n) return i;
            if (buffer_[i + 1] != 0xFF) continue;
            if (i + 2 == n) return i;
            // In a run such as 0xFF 0xFF 0xFF 0x01 the first position fails here and the next one
            // matches, so extra leading 0xFF bytes become noise.
            if (buffer_[i + 2] != 0xFF) return i;
        }
        return n;
    }
    // 0xFF 0xFF 0xFD 0x00 and an ID that can be one (0 .. 252 or broadcast).
    for (std::size_t i = from; i < n; ++i) {
        std::size_t k = 0;
        while (k < p2::kHeaderSize && i + k < n && buffer_[i + k] == p2::kHeader[k]) ++k;
        if (i + k == n) return i;  // a header may be arriving
        if (k < p2::kHeaderSize) continue;
        const std::uint8_t id = buffer_[i + p2::kHeaderSize];
        if (id <= p2::kMaxId || id == kBroadcastId) return i;
    }
    return n;
}

bool PacketParser::headerComplete(std::size_t at) const {
    const std::size_t need = version_ == ProtocolVersion::V1 ? 4 : p2::kPrefixSize;
    return buffer_.size() - at >= need;
}

std::optional<std::size_t> PacketParser::announcedSize(std::size_t at) const {
    if (at >= buffer_.size() || !headerComplete(at)) return std::nullopt;
    // The length byte counts what follows it, so 2 announces a packet of 6 bytes.
    if (version_ == ProtocolVersion::V1) return std::size_t{buffer_[at + 3]} + 4;
    const std::size_t length = std::size_t{buffer_[at + 5]} | (std::size_t{buffer_[at + 6]} << 8);
    return length + p2::kPrefixSize;
}

std::optional<std::size_t> PacketParser::pendingPacketSize() const {
    const std::size_t at = findHeader(head_);
    return announcedSize(at);
}

PacketParser::Check PacketParser::examine(std::size_t at, ParseResult& out) const {
    const std::optional<std::size_t> announced = announcedSize(at);
    if (!announced) return Check::Incomplete;
    const std::size_t size = *announced;
    const std::size_t minimum = version_ == ProtocolVersion::V1 ? p1::kOverhead : p2::PacketSize(0);
    // Filled in before any check, so that a faulty result also tells where the candidate began and
    // which ID it carried.
    out.offset = base_ + at;
    out.id = buffer_[at + (version_ == ProtocolVersion::V1 ? 2 : p2::kHeaderSize)];
    // Judged before waiting for the body; otherwise an impossible length would hold up the stream
    // until that many bytes had arrived.
    if (size < minimum || size > maxPacketSize_) {
        out.fault = ParseFault::Length;
        return Check::Faulty;
    }
    if (buffer_.size() - at < size) return Check::Incomplete;

    const std::span<const std::uint8_t> bytes(buffer_.data() + at, size);
    Packet packet;
    packet.version = version_;
    if (version_ == ProtocolVersion::V1) {
        // Leaves out the two header bytes and the checksum itself: for a 6-byte packet it sums the
        // 3 bytes at indexes 2 to 4.
        if (p1::Checksum(bytes.subspan(2, size - 3)) != bytes[size - 1]) {
            out.fault = ParseFault::Checksum;
            return Check::Faulty;
        }
        packet.id = bytes[2];
        packet.instruction = bytes[4];
        packet.params.assign(bytes.begin() + 5, bytes.end() - 1);
    } else {
        const std::uint16_t crc = p2::Crc16(bytes.first(size - p2::kCrcSize));
        const auto stored = static_cast<std::uint16_t>(bytes[size - 2] | (bytes[size - 1] << 8));
        if (crc != stored) {
            out.fault = ParseFault::Checksum;
            return Check::Faulty;
        }
        // The minimum size of 10 leaves at least one byte here, so the subtraction cannot wrap.
        // Unstuffing follows the CRC check because the CRC covers the stuffed bytes.
        std::optional<std::vector<std::uint8_t>> region =
            p2::Unstuff(bytes.subspan(p2::kPrefixSize, size - p2::kPrefixSize - p2::kCrcSize));
        if (!region || region->empty()) {
            out.fault = ParseFault::Stuffing;
            return Check::Faulty;
        }
        packet.id = bytes[p2::kHeaderSize];
        packet.instruction = region->front();
        region->erase(region->begin());
        packet.params = std::move(*region);
    }
    // Callers advance by raw.size(), as the stuffed length can't be told from params.
    packet.raw.assign(bytes.begin(), bytes.end());
    out.fault = ParseFault::None;
    out.packet = std::move(packet);
    return Check::Valid;
}

std::optional<ParseResult> PacketParser::next() {
    const std::size_t at = findHeader(head_);
    noise_ += at - head_;
    drop(at);
    if (head_ >= buffer_.size()) return std::nullopt;

    ParseResult result;
    // Uses head_ rather than at, which drop() may have made stale by compacting.
    switch (examine(head_, result)) {
    case Check::Incomplete:
        return std::nullopt;
    case Check::Valid:
        drop(head_ + result.packet.raw.size());
        return result;
    case Check::Faulty:
        drop(head_ + 1);
        return result;
    }
    return std::nullopt;
}

std::optional<ParseResult> PacketParser::salvage() {
    const std::size_t front = findHeader(head_);
    // Searching from front + 1 passes over the stalled candidate; later ones that are faulty or
    // incomplete are skipped without being reported.
    for (std::size_t at = findHeader(front + 1); at < buffer_.size(); at = findHeader(at + 1)) {
        ParseResult result;
        if (examine(at, result) == Check::Valid) {
            noise_ += at - head_;
            drop(at + result.packet.raw.size());
            return result;
        }
    }
    return std::nullopt;
}

}  // namespace korven::protocol
