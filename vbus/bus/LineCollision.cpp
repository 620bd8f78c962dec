#include "LineCollision.h"

#include <algorithm>

namespace korven::vbus {

LineCapture OverlayTransmissions(std::span<const Transmission> parts, std::uint32_t lineRate) {
    LineCapture out;
    if (parts.empty() || lineRate == 0) return out;
    const auto bitOffset = [&](std::chrono::nanoseconds start) {
        const long double bits = static_cast<long double>(start.count()) * lineRate / 1e9L;
        return static_cast<std::size_t>(std::max<long double>(0, bits + 0.5L));
    };
    for (const Transmission& t : parts) out.bits = std::max(out.bits, bitOffset(t.start) + t.bytes.size() * 10);

    std::vector<std::uint8_t> line(out.bits, 1);  // idle high
    for (const Transmission& t : parts) {
        std::size_t at = bitOffset(t.start);
        for (const std::uint8_t byte : t.bytes) {
            line[at] = 0;  // start bit
            for (int b = 0; b < 8; ++b) line[at + 1 + static_cast<std::size_t>(b)] &= static_cast<std::uint8_t>((byte >> b) & 1);
            at += 10;  // the stop bit is high and changes nothing
        }
    }

    // A receiver: wait for a falling edge, sample eight data bits, skip the stop bit (a low stop bit is a
    // framing fault; the byte is kept, as most receivers hand it on with the fault flagged).
    std::size_t at = 0;
    while (at + 9 <= line.size()) {
        if (line[at] != 0) {
            ++at;
            continue;
        }
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) byte |= static_cast<std::uint8_t>(line[at + 1 + static_cast<std::size_t>(b)] << b);
        out.bytes.push_back(byte);
        at += 10;
    }
    return out;
}

}  // namespace korven::vbus
