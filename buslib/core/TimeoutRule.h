#pragma once
// How long a transaction waits for its reply: the wire time of request and expected reply at the current
// rate, plus the longest return delay a device can be set to, plus the caller's offset, plus a fixed margin
// for the scheduling of this process.

#include "buslib/protocol/WireTime.h"

#include "buslib/include/varnel/varnel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korven::buslib {

inline constexpr std::chrono::microseconds kMaxReturnDelay{VARNEL_MAX_RETURN_DELAY_US};
inline constexpr std::chrono::microseconds kReplyMargin{VARNEL_TIMEOUT_MARGIN_US};
inline constexpr std::chrono::milliseconds kMaxTimeoutOffset{60'000};

// Protocol 2.0 broadcast ping: the devices answer one after another in ID order; the window provides for
// 253 of them, each taking the wire time of its 14-byte status packet and a 3 ms slot.
inline constexpr std::size_t kBroadcastPingDevices = 253;
inline constexpr std::size_t kBroadcastPingReplySize = 14;
inline constexpr std::chrono::milliseconds kBroadcastPingSlot{3};

constexpr std::chrono::nanoseconds ReplyTimeout(std::size_t requestBytes, std::size_t replyBytes,
                                                std::uint32_t baudrate, std::chrono::milliseconds offset) {
    return protocol::WireTime(requestBytes + replyBytes, baudrate) + kMaxReturnDelay + offset + kReplyMargin;
}

constexpr std::chrono::nanoseconds BroadcastPingWindow(std::size_t requestBytes, std::uint32_t baudrate,
                                                       std::chrono::milliseconds offset) {
    return protocol::WireTime(requestBytes + kBroadcastPingDevices * kBroadcastPingReplySize, baudrate) +
           kBroadcastPingDevices * kBroadcastPingSlot + offset + kReplyMargin;
}

}  // namespace korven::buslib
