#pragma once
// Little-endian reads from a device's memory image (byte i = address i).

#include <cstddef>
#include <cstdint>
#include <span>

namespace korven::monitors {

constexpr std::uint16_t imageWord(std::span<const std::uint8_t> image, std::size_t address) {
    return static_cast<std::uint16_t>(image[address] | (image[address + 1] << 8));
}

}  // namespace korven::monitors
