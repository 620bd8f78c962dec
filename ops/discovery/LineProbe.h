#pragma once
// The exchanges of discovery and commissioning, straight on the line with the protocol codec: one
// request, then listening for exactly as long as the windows of ProbeTiming.h allow. What comes back is
// kept whole (every status packet from whatever ID, damaged candidates, stray bytes), because a late
// reply, a second reply or a collision is what tells an ID conflict from a device. Every exchange goes to
// the packet trace as a bus library's transaction does.

#include "DiscoveryPlan.h"
#include "ProbeTiming.h"

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol.h"
#include "buslib/serial/Line.h"
#include "buslib/serial/Tracer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven::discovery {

// What the line carried back after one request.
struct Heard {
    std::vector<protocol::Packet> packets;  // valid status packets, in arrival order
    int damaged = 0;                        // candidates with a bad checksum or CRC, bad stuffing or length
    std::size_t stray = 0;                  // bytes that belonged to no packet, or an unfinished one

    bool silent() const { return packets.empty() && damaged == 0 && stray == 0; }
    // Signs of devices talking over each other: damage, noise, or more than one reply from `id`.
    bool collided(std::uint8_t id) const;
    // The status packets from `id`.
    std::vector<const protocol::Packet*> from(std::uint8_t id) const;
};

class LineProbe {
public:
    // `latency`: the adapter's latency timer (0 for a line without one). Unless `stated` (the caller
    // knows better), a line that measures its own latency (a network's round trip) is asked before each
    // exchange, so that the windows follow what it measures as the search goes on.
    LineProbe(buslib::Line& line, microseconds latency, bool stated = false);

    microseconds latency() const;
    // The latency is the line's own measure (a network's round trip), not an adapter's timer.
    bool latencyMeasured() const { return !stated_ && port_.latency().has_value(); }
    std::uint32_t rate() const { return port_.Baudrate(); }
    // Moves the port; bytes still on their way at the old rate are dropped.
    bool setRate(std::uint32_t rate);
    bool healthy() const { return port_.healthy(); }
    // The packet trace of the exchanges from now on (a null callback ends it), with the events and the
    // outcome words of a bus library's trace.
    void setTrace(VarnelTraceFn callback, void* context) { trace_.set(callback, context); }

    // A ping to `id`. Stops listening at the first complete status packet from `id`, unless `tail`.
    Heard ping(Family family, std::uint8_t id, bool generous = false, bool tail = false);
    // A read of `length` bytes at `address` (same listening rule).
    Heard read(Family family, std::uint8_t id, std::uint16_t address, std::uint16_t length, bool generous = true,
               bool tail = false);
    // A write; the status packet is waited for with a generous window.
    Heard write(Family family, std::uint8_t id, std::uint16_t address, std::span<const std::uint8_t> data);
    // A protocol 2.0 broadcast ping whose window covers IDs up to `highestId`.
    Heard broadcastPing(int highestId);
    // Listens for whatever is still coming (late replies), for `span`.
    Heard drain(Family family, nanoseconds span);

private:
    // What the trace names an exchange by: the ID and instruction of its request (0 and 0 for listening
    // without one), and the error bits by which a device refuses it.
    struct Named {
        std::uint8_t id = 0;
        std::uint8_t instruction = 0;
        std::uint8_t refusedMask = 0;
    };
    // `replyBytes`: the size of the one reply a request to one device wants (0: no such reply).
    Heard exchange(Family family, std::span<const std::uint8_t> request, Named named, std::optional<std::uint8_t> id,
                   const ProbeWindows& windows, bool tail, std::size_t replyBytes = 0);
    // Reports the end of an exchange to the trace, with the status word a bus library would give it.
    void traceOutcome(Named named, bool requested, std::optional<std::uint8_t> id, const Heard& heard,
                      std::optional<std::uint16_t> failure, buslib::Line::Clock::time_point start) const;
    void take(protocol::PacketParser& parser, Heard& heard) const;

    buslib::Line& port_;
    microseconds latency_;
    bool stated_;
    buslib::Tracer trace_;
};

protocol::ProtocolVersion VersionOf(Family family);

}  // namespace korven::discovery
