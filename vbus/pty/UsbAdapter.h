#pragma once
// A USB serial adapter between the line and the host, as the common FTDI-type chips behave:
//
//   line -> host   bytes from the line collect in the chip's buffer and cross the USB in packets of at
//                  most 62 data bytes. A full packet goes at once; anything less waits for the latency
//                  timer, which expires every `latency` (a free-running tick) and sends what is held.
//                  A reply therefore reaches the host no earlier than the tick after its last byte.
//   host -> line   a write crosses the USB in 64-byte packets of about 50 us each before its bytes can
//                  reach the line.
//
// The bus thread knows when each reply's bytes come off the line before they do (the timing model), so
// it hands them over in advance and takes the packets out as they fall due.

#include "vbus/bus/TimingModel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace korven::vbus {

class UsbAdapter {
public:
    static constexpr std::size_t kInPacketData = 62;
    static constexpr std::size_t kOutPacketSize = 64;
    static constexpr std::chrono::microseconds kOutPacketTime{50};

    // `latency` > 0; the timer ticks at `epoch` + k * `latency`.
    UsbAdapter(std::chrono::microseconds latency, Clock::time_point epoch);

    std::chrono::microseconds latency() const { return latency_; }

    // How long a host write of `bytes` takes to cross the USB.
    static std::chrono::nanoseconds outDelay(std::size_t bytes);

    // A reply whose last byte comes off the line at `leaves`, sent at `lineRate`. Replies must be handed
    // over in the order they are on the line, and before their first byte comes off it.
    void fromLine(std::span<const std::uint8_t> bytes, Clock::time_point leaves, std::uint32_t lineRate);

    // Appends the packets that have reached the host by `now`, in order.
    void takeDue(Clock::time_point now, std::deque<std::uint8_t>& out);
    // When the next packet reaches the host, if any is on its way.
    std::optional<Clock::time_point> nextDue() const;

private:
    struct Packet {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    Clock::time_point tickAfter(Clock::time_point t) const;
    void seal();

    std::chrono::microseconds latency_;
    Clock::time_point epoch_;
    std::deque<Packet> sealed_;  // in the order they reach the host
    Packet open_;                // the chip's buffer, waiting for the timer
};

}  // namespace korven::vbus
