/*
 * Buffers the bytes heard and cuts them, in order and without dropping one, into packets, damaged
 * packets, cut-short packets and noise. feed() only appends; next() and flush() run the same loop
 * in step(), which finds a header, lets examine() judge its length field and then tests the
 * checksum. Bytes before head_ have been handed out or moved to noise_, and those from head_ on
 * are undecided. After each feed() the caller draws pieces until next() returns nothing, and uses
 * flush() once the line is silent.
 */
#include "StreamSplitter.h"

#include "PacketDecoder.h"

namespace korven::trace {

StreamSplitter::StreamSplitter(StreamProtocol protocol, std::size_t maxPacketSize)
    : protocol_(protocol), maxPacketSize_(maxPacketSize) {}

void StreamSplitter::feed(std::span<const std::uint8_t> bytes) {
    // Used bytes are erased only when they fill at least half of the buffer, which keeps the
    // copying small: with head_ at 600 of 1000, 400 bytes move. base_ grows by what head_ loses,
    // so stream offsets stay right.
    if (head_ > 0 && head_ * 2 >= buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
        base_ += head_;
        head_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::size_t StreamSplitter::findHeader(std::size_t from) const {
    const std::size_t n = buffer_.size();
    // Bytes that have not arrived yet get the benefit of the doubt: FF FF at the very end is
    // returned, and examine() then calls it Incomplete.
    for (std::size_t i = from; i < n; ++i) {
        if (buffer_[i] != 0xFF) continue;
        if (i + 1 == n) return i;  // may become a header
        if (buffer_[i + 1] != 0xFF) continue;
        // FF FF FF: the header is the last two (no protocol 1.0 ID is 0xFF).
        if (protocol_ != StreamProtocol::P2 && i + 2 < n && buffer_[i + 2] == 0xFF) continue;
        if (protocol_ == StreamProtocol::P2) {
            if (i + 2 < n && buffer_[i + 2] != 0xFD) continue;
            if (i + 3 < n && buffer_[i + 3] != 0x00) continue;
        }
        return i;
    }
    return n;
}

StreamSplitter::Check StreamSplitter::examine(std::size_t at, std::size_t& size, int& protocol) const {
    // The two FF bytes are not tested again, so `at` must come from findHeader.
    const std::size_t avail = buffer_.size() - at;
    const std::uint8_t* b = buffer_.data() + at;
    if (avail < 4) return Check::Incomplete;
    const bool v2 = b[2] == 0xFD && b[3] == 0x00;
    if (v2 && protocol_ != StreamProtocol::P1) {
        if (avail < 7) return Check::Incomplete;
        const std::size_t length = static_cast<std::size_t>(b[5] | (b[6] << 8));
        // The length counts the instruction, the parameters and two CRC bytes, hence at least 3.
        // Seven bytes stand before what it counts, so a ping with length 3 is 10 bytes long.
        if (length < 3 || b[4] == 0xFF || b[4] == 0xFD || length + 7 > maxPacketSize_) return Check::NotAPacket;
        size = length + 7;
        protocol = 2;
    } else {
        if (protocol_ == StreamProtocol::P2 || b[2] == 0xFF || b[3] < 2) return Check::NotAPacket;
        // The length counts the instruction, the parameters and the checksum: FF FF 01 02 01 FB
        // has length 2 and size 6. One length byte allows 259 bytes at most, and maxPacketSize_ is
        // not applied here.
        size = static_cast<std::size_t>(b[3]) + 4;
        protocol = 1;
    }
    return avail >= size ? Check::Whole : Check::Incomplete;
}

bool StreamSplitter::goodPacketAt(std::size_t at) const {
    std::size_t size = 0;
    int protocol = 0;
    if (examine(at, size, protocol) != Check::Whole) return false;
    const auto decoded = DecodePacket(std::span<const std::uint8_t>(buffer_).subspan(at, size), Role::Instruction);
    return decoded && decoded->checksumOk;
}

StreamPiece StreamSplitter::take(StreamPiece::Kind kind, int protocol, std::size_t count) {
    StreamPiece p;
    p.kind = kind;
    p.protocol = protocol;
    p.offset = base_ + head_;
    p.bytes.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(head_),
                   buffer_.begin() + static_cast<std::ptrdiff_t>(head_ + count));
    head_ += count;
    return p;
}

void StreamSplitter::absorbNoise(std::size_t count) {
    // Later runs follow directly on the first, because step() hands out noise before it takes a
    // packet, so one offset serves the whole piece.
    if (noise_.bytes.empty()) noise_.offset = base_ + head_;
    noise_.bytes.insert(noise_.bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_),
                        buffer_.begin() + static_cast<std::ptrdiff_t>(head_ + count));
    head_ += count;
}

std::optional<StreamPiece> StreamSplitter::step(bool flushing) {
    // Noise is gathered into one piece, handed out before the next packet (or when it grows long, or at
    // a flush), so that how the bytes were cut into reads does not change the pieces.
    const auto noiseFirst = [this]() -> std::optional<StreamPiece> {
        if (noise_.bytes.empty()) return std::nullopt;
        StreamPiece n = std::move(noise_);
        noise_ = StreamPiece{};
        n.kind = StreamPiece::Kind::Noise;
        return n;
    };
    for (;;) {
        // A run is absorbed in one go, so a piece can be longer than kLongNoise.
        if (noise_.bytes.size() >= kLongNoise) return noiseFirst();
        if (head_ == buffer_.size()) return flushing ? noiseFirst() : std::nullopt;
        const std::size_t at = findHeader(head_);
        if (at > head_) {
            absorbNoise(at - head_);
            continue;
        }
        std::size_t size = 0;
        int protocol = 0;
        switch (examine(head_, size, protocol)) {
        case Check::Whole: {
            // The packet stays at head_ and is examined again on the next call.
            if (auto n = noiseFirst()) return n;
            if (goodPacketAt(head_)) return take(StreamPiece::Kind::Packet, protocol, size);
            // Looks for the packet that cut this one short. In FF FF 01 04 24 FF FF 01 02 01 FB
            // the first header claims 8 bytes and fails its checksum, but a good packet starts at
            // index 5, so five bytes go out as truncated and the next call begins at that packet.
            for (std::size_t inside = findHeader(head_ + 1); inside < head_ + size; inside = findHeader(inside + 1)) {
                std::size_t innerSize = 0;
                int innerProtocol = 0;
                const Check inner = examine(inside, innerSize, innerProtocol);
                if (inner == Check::Incomplete && !flushing) return std::nullopt;  // decided by what follows
                if (inner == Check::Whole && goodPacketAt(inside))
                    return take(StreamPiece::Kind::Truncated, protocol, inside - head_);
            }
            return take(StreamPiece::Kind::BadChecksum, protocol, size);
        }
        case Check::NotAPacket:
            // The header's first byte is noise; the next header is looked for after it.
            absorbNoise(1);
            continue;
        case Check::Incomplete: {
            if (!flushing) return std::nullopt;
            if (auto n = noiseFirst()) return n;
            // Nothing more comes: what starts here is cut short, up to the next header inside it.
            const std::size_t nextAt = findHeader(head_ + 1);
            // A lone FF at the end is too little to call a packet and joins the noise.
            if (buffer_.size() - head_ < 2) {
                absorbNoise(nextAt - head_);
                continue;
            }
            return take(StreamPiece::Kind::Truncated,
                        ProtocolOfHeader(std::span<const std::uint8_t>(buffer_).subspan(head_)), nextAt - head_);
        }
        }
    }
}

std::optional<StreamPiece> StreamSplitter::next() { return step(false); }

std::optional<StreamPiece> StreamSplitter::flush() { return step(true); }

}  // namespace korven::trace
