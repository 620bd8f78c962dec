/*
 * Expands the palette definitions into full colour tables. The first call of Palettes runs build
 * for each definition: ramp fills the 256 entries from the stops, and banded palettes then have
 * their inner entries replaced by samples of that ramp. Later lookups read the finished table.
 */
#include "monitors/thermal/Palettes.h"

#include "monitors/thermal/PaletteDefinition.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace korven::monitors::thermal {
namespace {

std::uint32_t channel(std::uint32_t colour, int shift) { return (colour >> shift) & 0xFFu; }

// Entry `i` on the straight ramp from stop a to stop b, every byte (top byte included) rounded.
std::uint32_t between(const ColourStop& a, const ColourStop& b, int i) {
    const int span = b.index - a.index;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int from = static_cast<int>(channel(a.colour, shift));
        const int to = static_cast<int>(channel(b.colour, shift));
        // Adding half the span, signed like the slope, makes the truncating division round to
        // nearest. From 0 to 255 over 127 entries, entry 64 is 32767 / 254 = 129, the exact value
        // being 128.5039.
        const int num = 2 * (to - from) * (i - a.index) + (to >= from ? span : -span);
        const int v = from + num / (2 * span);
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

// Writes each inner stop twice, with the same value, since both neighbouring ramps hit its colour
// exactly.
PaletteColours ramp(std::span<const ColourStop> stops) {
    PaletteColours out{};
    for (std::size_t s = 0; s + 1 < stops.size(); ++s)
        for (int i = stops[s].index; i <= stops[s + 1].index; ++i)
            out[static_cast<std::size_t>(i)] = between(stops[s], stops[s + 1], i);
    return out;
}

PaletteColours build(const PaletteDefinition& def) {
    // Checked before ramp runs, because ramp indexes the table without a bounds check and needs
    // both ends covered.
    if (def.stops.size() < 2 || def.stops.front().index != 0 || def.stops.back().index != 255)
        throw std::logic_error("palette stops must span 0..255");
    PaletteColours smooth = ramp(def.stops);
    if (def.bands <= 0) return smooth;
    constexpr int kInner = kPaletteSize - 2;  // entries 1..254; both ends stay as the stops say
    PaletteColours out = smooth;
    int previousBand = -1;
    for (int i = 1; i <= kInner; ++i) {
        // With 10 bands, entries 1..26 are band 0 and 27 opens band 1. Their middles are 13 and
        // 39, read from the untouched ramp.
        const int band = (i - 1) * def.bands / kInner;
        const int middle = 1 + (2 * band + 1) * kInner / (2 * def.bands);
        const bool line = def.contourLines && band != previousBand && band > 0;
        out[static_cast<std::size_t>(i)] = line ? 0u : smooth[static_cast<std::size_t>(middle)];
        previousBand = band;
    }
    return out;
}

std::array<Palette, kPaletteCount> buildAll() {
    const auto defs = paletteDefinitions();
    assert(defs.size() == kPaletteCount);
    std::array<Palette, kPaletteCount> out{};
    for (std::size_t p = 0; p < out.size(); ++p) out[p] = {defs[p].name, build(defs[p])};
    return out;
}

}  // namespace

const std::array<Palette, kPaletteCount>& Palettes() {
    // Initialised once even with several threads; if build throws, the next call tries again.
    static const std::array<Palette, kPaletteCount> kTable = buildAll();
    return kTable;
}

const Palette& PaletteAt(int index) {
    return Palettes()[static_cast<std::size_t>(std::clamp(index, 0, kPaletteCount - 1))];
}

// Compares exactly, case included. Passing the -1 on to PaletteAt would select palette 0.
int PaletteIndexOf(std::string_view name) {
    const auto& all = Palettes();
    for (std::size_t p = 0; p < all.size(); ++p)
        if (all[p].name == name) return static_cast<int>(p);
    return -1;
}

}  // namespace korven::monitors::thermal
