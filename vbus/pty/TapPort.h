#pragma once
// A listening tap on a virtual bus: a second pseudo-terminal whose readers receive every byte that passes
// on the bus, in both directions and in the order they pass, as a listen-only adapter on the same wires
// would. Whatever is written to the tap is ignored: a listener cannot talk on the bus. If the listener
// is not reading, at most 1 MiB is held back and anything beyond is dropped.

#include "PtyPort.h"

#include <cstdint>
#include <deque>
#include <span>
#include <string>

namespace korven::vbus {

class TapPort {
public:
    TapPort() = default;
    TapPort(const TapPort&) = delete;
    TapPort& operator=(const TapPort&) = delete;

    const std::string& slavePath() const { return port_.slavePath(); }
    int fd() const { return port_.master(); }
    bool holding() const { return !held_.empty(); }

    // Bytes that passed on the bus.
    void copy(std::span<const std::uint8_t> bytes);
    // Writes what is held back, and drops what a listener wrote.
    void service();

private:
    PtyPort port_;
    std::deque<std::uint8_t> held_;
};

}  // namespace korven::vbus
