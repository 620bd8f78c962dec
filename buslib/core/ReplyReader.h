#pragma once
// Receiving the reply of one transaction: bytes are read until a status packet from the addressed ID with
// the expected shape is complete or the deadline passes. Anything else (noise, damaged packets, packets
// from other IDs, protocol 2.0 instruction packets, replies that ended before the request could have been
// answered) is set aside; when no reply is taken, the status names the most telling thing that was seen.
// When one read brings in several fitting replies, the last one counts: on a half-duplex line a reply left
// over from an earlier request comes before the answer to this one. (A protocol 1.0 reply can be byte for
// byte the request that asked for it, e.g. a ping answered with the voltage alarm, so requests are not
// filtered as echoes: bus adapters do not echo.)

#include "Outcome.h"
#include "buslib/protocol/PacketParser.h"
#include "buslib/serial/Line.h"
#include "buslib/serial/Tracer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korven::buslib {

struct ReplyExpectation {
    std::uint8_t id = 0;
    std::size_t dataLength = 0;         // data bytes of a complete reply
    std::uint8_t refusedMask = 0;       // error bits by which the device refuses the instruction
    bool anyId = false;                 // take a status packet from whatever ID (raw receive)
    bool anyLength = false;             // take a reply whatever its data length (ping)
    std::size_t maxPacketSize = 0;      // 0: the largest reply with dataLength data bytes
    // When the request began to go out, its size and the line rate: a reply cannot end before the request
    // and the reply itself have crossed the line. A reply that did was sent for an earlier request.
    // Rate 0: no such check (raw receive, where the request is not known).
    Line::Clock::time_point requestStart{};
    std::size_t requestBytes = 0;
    std::uint32_t baudrate = 0;
};

struct Reply {
    Outcome outcome;
    protocol::Packet packet;  // the reply taken, when there is one
};

class ReplyReader {
public:
    // `trace`, when given, is told every byte read.
    ReplyReader(Line& port, protocol::ProtocolVersion version, const Tracer* trace = nullptr);

    // Waits for the reply; `byteTime` is the wire time of one byte, used to give announced stuffing bytes
    // their time.
    Reply await(const ReplyExpectation& expect, Line::Clock::time_point deadline,
                std::chrono::nanoseconds byteTime);

    // Largest packet a reply with this many data bytes can be on the wire.
    static std::size_t maxReplySize(protocol::ProtocolVersion version, std::size_t dataLength);
    // Its size without stuffing.
    static std::size_t replySize(protocol::ProtocolVersion version, std::size_t dataLength);

private:
    // In rising order of how much they tell; a reply set aside as too early tells less than a damaged one.
    enum class Finding : std::uint8_t { Timeout, WrongId, TooEarly, Truncated, Malformed, Checksum, ShortData };
    // Keeps the most telling finding; one about a packet that carries the addressed ID outranks any
    // about other packets (such as false headers inside a reply's data).
    void note(Finding f, bool addressed);
    // A reply for the expectation, or nothing when the packet is not the one waited for.
    bool take(const ReplyExpectation& expect, protocol::Packet&& packet, Reply& out);
    // The packet of `size` bytes, read by lastArrival_, ended before this request could have been answered.
    bool tooEarly(const ReplyExpectation& expect, std::size_t size) const;

    Line& port_;
    const Tracer* trace_;
    protocol::PacketParser parser_;
    Finding finding_ = Finding::Timeout;
    bool findingAddressed_ = false;
    Line::Clock::time_point lastArrival_{};  // when the latest bytes were read
};

}  // namespace korven::buslib
