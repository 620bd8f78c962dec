#pragma once
// Timing model of the virtual bus. A pseudo-terminal moves bytes at once; the virtual bus puts the time
// back in, so that clients (and the bus library's benchmarks) see the delays of a real half-duplex line:
//
//   reply leaves at  t_seen + W(request) + RDT + W(reply)
//
//   t_seen     the moment the complete request was read from the pseudo-terminal;
//   W(n)       wire time of n bytes: 10 bits per byte (start, 8 data, stop) at the line's current rate,
//              read from the pseudo-terminal when the request was seen;
//   RDT        the device's Return Delay Time register (2 us per unit; 0 for models without one).
//
// "Leaves" is when the whole reply is written to the pseudo-terminal at once: the moment its last byte
// would have arrived at the client on a real line. The line carries one reply at a time: when several
// devices answer one request (a protocol 2.0 broadcast ping, in ascending ID order, each in its own turn;
// a sync or bulk read, in the order the request lists them) or replies of consecutive requests would
// overlap, each reply starts transmitting only when the previous one has ended. Devices that share an ID
// do not wait for each other: their replies collide (VirtualBus.cpp, LineCollision.h). A device with the
// "delay" fault adds its delay to the moment it is ready to transmit. Waiting is done with absolute deadlines (timerfd), never
// by spinning.

#include "buslib/protocol/WireTime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korven::vbus {

using Clock = std::chrono::steady_clock;

// When a device that saw a request of `requestBytes` at `seen` is ready to start its reply.
inline Clock::time_point ReplyReadyAt(Clock::time_point seen, std::size_t requestBytes, std::uint32_t lineRate,
                                      std::chrono::nanoseconds returnDelay) {
    return seen + protocol::WireTime(requestBytes, lineRate) + returnDelay;
}

// One half-duplex line: replies are placed one after another, never overlapping.
class LineTimeline {
public:
    // A reply of `bytes` that may start at `ready`: returns when its last byte has left.
    Clock::time_point place(Clock::time_point ready, std::size_t bytes, std::uint32_t lineRate) {
        const Clock::time_point start = ready > busyUntil_ ? ready : busyUntil_;
        busyUntil_ = start + protocol::WireTime(bytes, lineRate);
        return busyUntil_;
    }
    Clock::time_point busyUntil() const { return busyUntil_; }

private:
    Clock::time_point busyUntil_{};
};

}  // namespace korven::vbus
