#pragma once
// One transaction of the packet trace: the packets it sent and received, in order, with their times, and
// how it ended.

#include "StreamSplitter.h"
#include "buslib/include/varnel/varnel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korven::trace {

enum class Direction : std::uint8_t { Sent, Received, Discarded };

struct TracedPacket {
    std::uint64_t timeUs = 0;  // monotonic clock
    Direction direction = Direction::Sent;
    StreamPiece::Kind kind = StreamPiece::Kind::Packet;
    std::vector<std::uint8_t> bytes;
};

struct TraceRecord {
    std::vector<TracedPacket> packets;
    std::uint64_t startUs = 0;     // the request handed to the port
    std::uint64_t endUs = 0;       // the outcome known
    std::uint32_t roundTripUs = 0;
    std::uint16_t status = 0;      // status word as the entry reported it
    bool ok = false;
    std::uint8_t id = 0;           // addressed ID (0xFE broadcast)
    std::uint8_t instruction = 0;  // the request's instruction (0 for a raw receive)
    std::string origin;            // which part of the program asked, where it said so
};

// "reply", "time-out", "checksum error", ... for a status word of 256 or more; "reply" below.
std::string OutcomeText(std::uint16_t status);

}  // namespace korven::trace
