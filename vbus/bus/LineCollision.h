#pragma once
// Several devices transmitting on one half-duplex line at once. The line idles high and every driver can
// only pull it low, so where transmissions overlap the dominant 0 wins: the receiver sees the AND of the
// bit streams. Two replies that start within the same bit add up byte by byte; replies shifted by some
// bits against each other turn into garbage with framing and checksum faults, as on a real line.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace korven::vbus {

struct Transmission {
    std::chrono::nanoseconds start;  // relative to the earliest transmission of the set
    std::span<const std::uint8_t> bytes;
};

struct LineCapture {
    std::vector<std::uint8_t> bytes;  // what a UART receiver at the line rate makes of the line
    std::size_t bits = 0;             // bit times from the first start bit to the end of the last stop bit
};

// Each transmission is framed 8N1 (start 0, data LSB first, stop 1) at `lineRate`.
LineCapture OverlayTransmissions(std::span<const Transmission> parts, std::uint32_t lineRate);

}  // namespace korven::vbus
