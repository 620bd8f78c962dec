#pragma once
// The viewer's false-colour palettes: 26 tables of 256 colours 0x00RRGGBB, coldest first.

#include <array>
#include <cstdint>
#include <string_view>

namespace korven::monitors::thermal {

constexpr int kPaletteCount = 26;
constexpr int kPaletteSize = 256;

using PaletteColours = std::array<std::uint32_t, kPaletteSize>;

struct Palette {
    std::string_view name;
    PaletteColours colours;
};

// Every palette in the order of the palette choice; built once on first use.
const std::array<Palette, kPaletteCount>& Palettes();

// The palette at `index`; an index outside the table takes the nearest palette.
const Palette& PaletteAt(int index);

// The index of a palette by name, or -1.
int PaletteIndexOf(std::string_view name);

}  // namespace korven::monitors::thermal
