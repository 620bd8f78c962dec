#pragma once
// Receiving the replies of one group read: every device listed sends its own status packet in its turn.
// Bytes are read until each device's reply has been taken or the deadline passes; each packet goes to the
// device whose ID it carries and is checked by the rules of a single read (shape, refusal bits, a reply
// that could not have crossed the line yet). A device without a reply gets the most telling thing seen
// about it: a damaged packet with its ID, a reply of the wrong length, a reply cut short, a reply that
// ended sooner than the line can carry it, or nothing.

#include "Outcome.h"
#include "buslib/serial/Tracer.h"
#include "buslib/protocol/PacketParser.h"
#include "buslib/serial/Line.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korven::buslib {

struct GroupExpectation {
    std::uint8_t id = 0;
    std::size_t dataLength = 0;
};

struct GroupReply {
    Outcome outcome;
    std::vector<std::uint8_t> data;  // when the reply was taken
};

class GroupReplyReader {
public:
    GroupReplyReader(Line& port, protocol::ProtocolVersion version, const Tracer* trace);

    // `requestStart` and `requestBytes`: when the request began to go out and its size, at `baudrate`.
    std::vector<GroupReply> await(std::span<const GroupExpectation> devices, std::uint8_t refusedMask,
                                  Line::Clock::time_point requestStart, std::size_t requestBytes,
                                  std::uint32_t baudrate, Line::Clock::time_point deadline);

private:
    enum class Finding : std::uint8_t { Timeout, TooEarly, Truncated, Malformed, Checksum, ShortData };
    struct Slot {
        GroupExpectation expect;
        bool done = false;
        Finding finding = Finding::Timeout;
    };
    void take(std::vector<Slot>& slots, std::vector<GroupReply>& out, protocol::Packet&& packet,
              std::uint8_t refusedMask);
    static void note(Slot& slot, Finding f);

    Line& port_;
    const Tracer* trace_;
    protocol::PacketParser parser_;
    Line::Clock::time_point requestStart_{};
    std::size_t requestBytes_ = 0;
    std::uint32_t baudrate_ = 0;
    Line::Clock::time_point lastArrival_{};
};

}  // namespace korven::buslib
