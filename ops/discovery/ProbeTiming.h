#pragma once
// How long discovery listens for a reply. Nothing here is a fixed time-out: every window is the wire
// time of what goes out and comes back at the line rate, the longest return delay a device may be set to,
// the adapter's latency timer and a small allowance for this process being scheduled late.
//
//   first byte    W(request) + max return delay + W(1) + latency + USB out + margin
//                 (past it, no device is going to answer: a silent ID costs no more than this)
//   rest          once a first byte is in: W(largest reply) + latency + margin
//   tail          after a complete reply, how long a second device answering to the same ID may still
//                 take to start: max return delay + W(reply) + latency + margin
//
// Confirmation reads use generous windows (kGenerousExtra on top), so a tight window can cost speed but
// never a wrong answer.

#include "buslib/include/varnel/varnel.h"
#include "buslib/protocol/WireTime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korven::discovery {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// "Return Delay Time" is one byte of 2 us units in both protocols: 254 * 2 us at most.
inline constexpr microseconds kMaxReturnDelay{VARNEL_MAX_RETURN_DELAY_US};
// A host write crossing the USB to the adapter (a 64-byte full-speed packet with room to spare).
inline constexpr microseconds kUsbOut{125};
// This process and the adapter's driver being scheduled a little late.
inline constexpr microseconds kMargin{200};
// Added to the windows of a confirmation read (the tail gets less: it is waited out on every reply).
inline constexpr std::chrono::milliseconds kGenerousExtra{60};
inline constexpr std::chrono::milliseconds kGenerousTail{3};
// Listened for at the end of each pass, for replies that missed their window (once per rate and family).
inline constexpr std::chrono::milliseconds kPassDrain{30};
// An adapter whose latency the system does not tell: the FTDI chips' factory latency timer.
inline constexpr std::chrono::milliseconds kUnknownAdapterLatency{16};

struct ProbeWindows {
    nanoseconds first;
    nanoseconds rest;
    nanoseconds tail;
};

constexpr ProbeWindows Windows(std::size_t requestBytes, std::size_t replyBytes, std::uint32_t rate,
                               microseconds latency, bool generous = false) {
    const nanoseconds extra = generous ? nanoseconds(kGenerousExtra) : nanoseconds::zero();
    const nanoseconds usb = latency > microseconds::zero() ? nanoseconds(kUsbOut) : nanoseconds::zero();
    ProbeWindows w{};
    w.first = protocol::WireTime(requestBytes, rate) + kMaxReturnDelay + protocol::WireTime(1, rate) + latency + usb +
              kMargin + extra;
    w.rest = protocol::WireTime(replyBytes, rate) + latency + kMargin + extra;
    // A second device got the same request at the same moment: it starts within the longest return delay.
    w.tail = kMaxReturnDelay + protocol::WireTime(replyBytes, rate) + latency + usb + kMargin +
             (generous ? nanoseconds(kGenerousTail) : nanoseconds::zero());
    return w;
}

// The floor of one silent ID: the wire time of the request and of the first reply byte, the longest
// return delay and the adapter's latency, with nothing for this process.
constexpr nanoseconds SilentIdFloor(std::size_t requestBytes, std::uint32_t rate, microseconds latency) {
    return protocol::WireTime(requestBytes, rate) + kMaxReturnDelay + protocol::WireTime(1, rate) + latency;
}

// Protocol 2.0 broadcast ping: ID n answers in its turn, after n slots of the wire time of a 14-byte
// status packet and 3 ms.
inline constexpr std::size_t kPingStatusBytes2 = 14;
inline constexpr std::chrono::milliseconds kBroadcastSlot{3};

constexpr nanoseconds BroadcastTurn(int id, std::uint32_t rate) {
    return id * (protocol::WireTime(kPingStatusBytes2, rate) + kBroadcastSlot);
}

// The whole window of a broadcast ping that covers IDs up to `highestId`.
constexpr nanoseconds BroadcastWindow(std::size_t requestBytes, int highestId, std::uint32_t rate,
                                      microseconds latency) {
    const nanoseconds usb = latency > microseconds::zero() ? nanoseconds(kUsbOut) : nanoseconds::zero();
    return protocol::WireTime(requestBytes, rate) + BroadcastTurn(highestId, rate) + kMaxReturnDelay +
           protocol::WireTime(kPingStatusBytes2, rate) + latency + usb + kMargin;
}

}  // namespace korven::discovery
