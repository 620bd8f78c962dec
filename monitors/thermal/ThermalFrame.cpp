/*
 * Decodes the two temperatures and the picture from the memory image. A complete image takes a
 * direct loop; a shorter one goes word by word through the bounds check in wordAt.
 */
#include "monitors/thermal/ThermalFrame.h"

namespace korven::monitors::thermal {
namespace {

// Checks each byte separately, so a word cut in half at the end keeps its low byte.
std::uint16_t wordAt(std::span<const std::uint8_t> m, std::size_t a) {
    const unsigned lo = a < m.size() ? m[a] : 0u;
    const unsigned hi = a + 1 < m.size() ? m[a + 1] : 0u;
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

}  // namespace

void ReadThermalFrame(std::span<const std::uint8_t> memory, ThermalFrame& into) {
    into.auxtemp = wordAt(memory, kAuxAddress) / 100.0;
    into.fpatemp = wordAt(memory, kFpaAddress) / 100.0;
    // One size check here covers every pixel read in the loop.
    if (memory.size() >= kImageEnd) {
        const std::uint8_t* p = memory.data() + kImageAddress;
        for (std::size_t i = 0; i < into.image.size(); ++i)
            into.image[i] = static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        return;
    }
    for (std::size_t i = 0; i < into.image.size(); ++i) into.image[i] = wordAt(memory, kImageAddress + 2 * i);
}

ThermalFrame ReadThermalFrame(std::span<const std::uint8_t> memory) {
    ThermalFrame f;
    ReadThermalFrame(memory, f);
    return f;
}

}  // namespace korven::monitors::thermal
