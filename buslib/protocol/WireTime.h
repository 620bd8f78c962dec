#pragma once
// Time a number of bytes takes on the line: 10 bits per byte (start, 8 data, stop) at the line rate.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korven::protocol {

inline constexpr std::uint32_t kBitsPerByte = 10;

constexpr std::chrono::nanoseconds WireTime(std::size_t bytes, std::uint32_t bitsPerSecond) {
    if (bitsPerSecond == 0) return std::chrono::nanoseconds{0};
    // Rounded up so that a deadline built from it is never early.
    const auto bits = static_cast<std::uint64_t>(bytes) * kBitsPerByte;
    return std::chrono::nanoseconds{static_cast<std::int64_t>((bits * 1'000'000'000ULL + bitsPerSecond - 1) /
                                                              bitsPerSecond)};
}

}  // namespace korven::protocol
