#pragma once
// Puts a terminal into raw 8N1 mode at any rate through the kernel's arbitrary-rate interface (termios2 with
// BOTHER): no echo, no line editing, no flow control, no character translation, reads that never block
// for a count (VMIN = VTIME = 0).

#include <cstdint>

namespace korven::buslib {

enum class RawLineResult : std::uint8_t { Configured, NotATerminal, RateRefused };

RawLineResult ConfigureRawLine(int fd, std::uint32_t baudrate);

}  // namespace korven::buslib
