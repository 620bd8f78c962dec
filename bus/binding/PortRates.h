#pragma once
// The port rates the bus libraries can set, in bit/s: the range every rate the user gives is checked
// against, on the command line and in a settings file alike.

#include <cstdint>

namespace korven {

inline constexpr std::uint32_t kMinPortRate = 200;
inline constexpr std::uint32_t kMaxPortRate = 10'500'000;

}  // namespace korven
