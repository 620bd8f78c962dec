#pragma once
// Splits a byte stream heard on the bus into packets of either protocol, as a listener must: bytes come in
// arbitrary pieces, noise and broken packets come between good ones, and the stream is picked up again at
// the next header after anything that is not a packet.
//
// A candidate whose checksum or CRC is wrong is handed out whole (its length field is believed) unless a
// good packet starts inside it: then it was cut short by that packet. A header whose length field cannot
// be (too small, or beyond the size limit) is noise. A candidate that stops
// short stays pending until flush() says that no more bytes are coming soon.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven::trace {

enum class StreamProtocol : std::uint8_t { Auto, P1, P2 };

struct StreamPiece {
    enum class Kind : std::uint8_t { Packet, BadChecksum, Noise, Truncated };
    Kind kind = Kind::Packet;
    int protocol = 0;                // 1 or 2 for Packet, BadChecksum and Truncated; 0 for Noise
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;          // stream offset of the first byte
};

class StreamSplitter {
public:
    explicit StreamSplitter(StreamProtocol protocol = StreamProtocol::Auto, std::size_t maxPacketSize = 4096);

    void feed(std::span<const std::uint8_t> bytes);
    // The next piece, or nothing while the front candidate is incomplete.
    std::optional<StreamPiece> next();
    // No more bytes for now (the line went quiet): the next piece, taking an incomplete candidate as
    // truncated, or nothing when every byte has been handed out.
    std::optional<StreamPiece> flush();

    std::size_t pending() const { return buffer_.size() - head_ + noise_.bytes.size(); }

private:
    // Buffer index of the next possible header at or after `from`, or the end (a trailing lone 0xFF is
    // kept as a possible header start).
    std::size_t findHeader(std::size_t from) const;
    enum class Check : std::uint8_t { Incomplete, Whole, NotAPacket };
    // Looks at the candidate at buffer index `at`: its size and protocol when whole.
    Check examine(std::size_t at, std::size_t& size, int& protocol) const;
    // A whole packet with a good checksum starts at buffer index `at`.
    bool goodPacketAt(std::size_t at) const;
    StreamPiece take(StreamPiece::Kind kind, int protocol, std::size_t count);
    void absorbNoise(std::size_t count);
    std::optional<StreamPiece> step(bool flushing);

    StreamProtocol protocol_;
    std::size_t maxPacketSize_;
    std::vector<std::uint8_t> buffer_;
    std::size_t head_ = 0;
    std::size_t base_ = 0;  // stream offset of buffer_[0]
    StreamPiece noise_;     // noise gathered since the last piece
    static constexpr std::size_t kLongNoise = 256;
};

}  // namespace korven::trace
