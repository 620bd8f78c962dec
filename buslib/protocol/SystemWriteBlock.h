#pragma once
// Parameter block of instruction 13, the "system write" that makes a device restart its software: a code
// byte followed by the eight ASCII bytes "SYSRESET". The same block serves every device and both protocols.

#include <array>
#include <cstdint>

namespace korven::protocol {

inline constexpr std::uint8_t kSystemWriteInstruction = 0x0D;
inline constexpr std::array<std::uint8_t, 9> kSystemWriteBlock = {0xA5, 'S', 'Y', 'S', 'R', 'E', 'S', 'E', 'T'};

}  // namespace korven::protocol
