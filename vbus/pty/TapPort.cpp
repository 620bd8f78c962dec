/*
 * Passes bus bytes to a terminal, queueing what it does not accept at once. New bytes are written
 * directly only while the queue is empty, so they cannot overtake older ones that service has yet
 * to write.
 */
#include "TapPort.h"

#include <algorithm>
#include <array>

#include <unistd.h>

namespace korven::vbus {

namespace {

constexpr std::size_t kMaxHeld = 1 << 20;

}  // namespace

void TapPort::copy(std::span<const std::uint8_t> bytes) {
    if (held_.empty()) {
        const ssize_t n = ::write(port_.master(), bytes.data(), bytes.size());
        if (n > 0) bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    // With 1,048,570 bytes held, room is 6: of 10 new bytes the first 6 are queued and the last 4
    // dropped.
    const std::size_t room = kMaxHeld - std::min(kMaxHeld, held_.size());
    held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
}

void TapPort::service() {
    std::array<std::uint8_t, 4096> ignored{};
    while (::read(port_.master(), ignored.data(), ignored.size()) > 0) {
    }
    while (!held_.empty()) {
        std::array<std::uint8_t, 16384> chunk{};
        const std::size_t n = std::min(chunk.size(), held_.size());
        std::copy_n(held_.begin(), n, chunk.begin());
        const ssize_t written = ::write(port_.master(), chunk.data(), n);
        if (written <= 0) return;
        held_.erase(held_.begin(), held_.begin() + written);
    }
}

}  // namespace korven::vbus
