#pragma once
// How each false-colour palette is drawn: a few colour stops joined by straight ramps, optionally cut
// into flat bands. The 26 tables of 256 colours are generated from these at start.

#include <cstdint>
#include <span>
#include <string_view>

namespace korven::monitors::thermal {

// Colour 0x00RRGGBB at palette entry `index`; the top byte is kept as given (0 or 1).
struct ColourStop {
    int index;
    std::uint32_t colour;
};

struct PaletteDefinition {
    std::string_view name;
    // Stops in rising index order, the first at 0 and the last at 255. Between two stops each channel
    // runs straight from one to the other, rounded to the nearest step.
    std::span<const ColourStop> stops;
    // Above 0: entries 1..254 form this many flat bands, each the ramp's colour at its middle.
    int bands = 0;
    // With bands: the first entry of every band but the lowest is black, an isotherm line.
    bool contourLines = false;
};

// The palettes in the order the palette choice lists them.
std::span<const PaletteDefinition> paletteDefinitions();

}  // namespace korven::monitors::thermal
