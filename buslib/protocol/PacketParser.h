#pragma once
// Incremental packet parser for one protocol version, usable for either direction.
//
// Bytes are fed as they arrive; next() hands out, in order, each complete packet or the fault that made a
// candidate packet invalid. Noise in front of a header is skipped. After a faulty candidate the parser
// drops only that candidate's first byte and looks for the next header, so a valid packet that follows
// garbage (or hides behind a false header) is still found. Every length field is checked against the
// buffer and the size limit before a byte of the packet body is looked at: nothing is ever read beyond
// what was fed.

#include "Protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven::protocol {

enum class ParseFault : std::uint8_t {
    None,
    Checksum,  // protocol 1.0 checksum or protocol 2.0 CRC wrong
    Stuffing,  // protocol 2.0: a 0xFF 0xFF 0xFD without its stuffing byte
    Length,    // length field below the minimum or beyond the size limit
};

struct ParseResult {
    ParseFault fault = ParseFault::None;  // None: `packet` holds a valid packet
    Packet packet;
    std::size_t offset = 0;               // stream offset of the packet's (or faulty candidate's) first byte
    std::uint8_t id = 0;                  // ID field of the packet or faulty candidate
};

class PacketParser {
public:
    // maxPacketSize 0 means the protocol's own maximum.
    explicit PacketParser(ProtocolVersion version, std::size_t maxPacketSize = 0);

    ProtocolVersion version() const { return version_; }

    // Candidates announcing a larger packet are rejected with ParseFault::Length (0 = protocol maximum).
    void setMaxPacketSize(std::size_t maxPacketSize);
    std::size_t maxPacketSize() const { return maxPacketSize_; }

    void feed(std::span<const std::uint8_t> bytes);

    // The next packet or fault, or nothing while the front candidate is still incomplete.
    std::optional<ParseResult> next();

    // For when no more bytes will come: the first complete valid packet that starts after an incomplete
    // front candidate (a false header in noise). Everything before it is dropped.
    std::optional<ParseResult> salvage();

    // Forget every byte held.
    void Reset();

    // Bytes held that may still become (part of) a packet.
    std::size_t pending() const { return buffer_.size() - head_; }
    // Total size the front candidate announces, once its length field has arrived.
    std::optional<std::size_t> pendingPacketSize() const;
    // Bytes skipped as noise (not part of any candidate) since construction or Reset().
    std::size_t noiseSkipped() const { return noise_; }
    // Stream offset of the next byte to be fed.
    std::size_t streamOffset() const { return base_ + buffer_.size(); }

private:
    enum class Check : std::uint8_t { Incomplete, Valid, Faulty };
    // Position of the first possible header at or after `from` (buffer index), or buffer_.size() when the
    // remaining bytes cannot hold one; a trailing partial header is reported as its position.
    std::size_t findHeader(std::size_t from) const;
    bool headerComplete(std::size_t at) const;
    std::optional<std::size_t> announcedSize(std::size_t at) const;
    Check examine(std::size_t at, ParseResult& out) const;
    void drop(std::size_t uptoIndex);  // discard buffer_[head_, uptoIndex)

    ProtocolVersion version_;
    std::size_t maxPacketSize_;
    std::vector<std::uint8_t> buffer_;
    std::size_t head_ = 0;   // first byte still held
    std::size_t base_ = 0;   // stream offset of buffer_[0]
    std::size_t noise_ = 0;
};

}  // namespace korven::protocol
