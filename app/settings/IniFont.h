#pragma once
#include "IniGTTypes.h"

#include <cstdint>
#include <string>

namespace korven {

// Style bits of a stored font.
enum TFontStyleBits : std::uint8_t {
    fsBold = 1U << 0U,
    fsItalic = 1U << 1U,
    fsUnderline = 1U << 2U,
    fsStrikeOut = 1U << 3U,
};
inline constexpr std::int32_t kFontStyleMask = fsBold | fsItalic | fsUnderline | fsStrikeOut;

// A font as the settings file keeps it: face name, point size, style bits and colour.
struct TIniFont {
    std::string Name;
    std::int32_t Size = 0;
    std::int32_t Style = 0;  // TFontStyleBits combined
    TColor Color = 0;
    friend bool operator==(const TIniFont&, const TIniFont&) = default;
};

}  // namespace korven
