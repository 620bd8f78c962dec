#pragma once
// The text a value cell shows for the bytes of one item.

#include "catalogue/MemMapInfo.h"

#include <cstdint>
#include <span>
#include <string>

namespace korven {

// The raw value of an item read under its edit type: signed for edSint (by width) and edSInt11
// (sign and magnitude), unsigned otherwise. Widths 1..8; bytes little-endian.
std::int64_t RawValue(const TMemMapInfo& row, std::span<const std::uint8_t> bytes);

struct ValueTextStyle {
    bool engineeringSuffix = true;  // append " (" + engineering text + ")" when the row has a format
    int hexDigits = 0;              // 0: the display rule (2, 4, 8 or 8..16 digits); else exactly this many
};

// Value text of an item of `bytes.size()` bytes (1, 2, 3, 4 or 8). List rows get their label.
std::string ValueText(const TMemMapInfo& row, std::span<const std::uint8_t> bytes, ValueTextStyle style = {});

// The fixed-point text of an IEEE single: 9 significant digits, 7 decimals.
std::string Float32Text(float v);

// Decodes 11-bit sign and magnitude: bits 0..9 magnitude, bit 10 set = negative; bits 11..15 ignored.
inline std::int32_t DecodeSignMagnitude11(std::uint16_t w) {
    const std::int32_t mag = w & 0x3FF;
    return (w & 0x400) != 0 ? -mag : mag;
}

}  // namespace korven
