#pragma once
// The rate of a serial line or pseudo-terminal, read and set through the kernel's termios2 interface,
// which carries any rate in bits per second (not only the standard B-constants). On a pseudo-terminal
// master the calls reach the settings of the pair, which is how the virtual bus learns the rate a client
// set on the slave.

#include <cstdint>
#include <optional>

namespace korven::vbus {

// Output rate in bit/s, or nothing when the descriptor is no terminal.
std::optional<std::uint32_t> ReadLineRate(int fd);
// Sets input and output rate to `bitsPerSecond` (arbitrary values allowed). False on failure.
bool SetLineRate(int fd, std::uint32_t bitsPerSecond);

}  // namespace korven::vbus
