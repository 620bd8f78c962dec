#pragma once
// The byte stream clients send on the line, cut into packets of both protocols. Devices of either
// protocol share the line, so every byte goes to a protocol 1.0 and a protocol 2.0 parser; what they find
// comes out in stream order. A frame that fails its checksum or CRC is reported with its ID field and
// size so that the device it names can complain; frames with impossible lengths are noise.
//
// A false header in noise can make a parser wait for a frame that never completes; a real device's
// receiver gives up on such a frame when the line falls silent. The stream does the same when asked:
// idle() hands out the complete packets that follow such an unfinished frame.

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace korven::vbus {

struct StreamEvent {
    protocol::ProtocolVersion version = protocol::ProtocolVersion::V1;
    std::optional<protocol::Packet> packet;  // a valid packet, or
    std::uint8_t faultId = 0;                // the ID field of a frame whose checksum / CRC failed
    std::size_t wireBytes = 0;               // size of the packet or frame on the line
    std::size_t offset = 0;                  // stream offset of its first byte
};

class RequestStream {
public:
    RequestStream();

    // Takes bytes as they arrive; returns what they completed, in stream order.
    std::vector<StreamEvent> feed(std::span<const std::uint8_t> bytes);
    // The line fell silent: complete packets stuck behind an unfinished false frame.
    std::vector<StreamEvent> idle();

    std::size_t pending() const;

private:
    void collect(protocol::PacketParser& parser, std::vector<StreamEvent>& out, bool salvage);
    std::optional<StreamEvent> toEvent(const protocol::ParseResult& result, protocol::ProtocolVersion version) const;
    std::uint8_t at(std::size_t offset) const;
    void trim();

    protocol::PacketParser v1_;
    protocol::PacketParser v2_;
    std::deque<std::uint8_t> history_;  // bytes the parsers may still report on
    std::size_t historyBase_ = 0;       // stream offset of history_.front()
};

}  // namespace korven::vbus
