#pragma once
// How an edited value cell becomes the bytes written to the device.

#include "catalogue/MemMapInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

enum class EditorKind { Spin, Hex, List, Text };

struct EditorSpec {
    EditorKind kind = EditorKind::Text;
    std::int32_t spinMin = 0;     // Spin: the row's limits as 32-bit numbers
    std::int32_t spinMax = 0;
    int maxLength = 0;            // Spin: 20; Hex: 2 * width + 2
    std::vector<std::string> listEntries;  // List: "i (line i)"; a servo item's list only the values it names
};

// The editor a row gets.
EditorSpec EditorFor(const TMemMapInfo& row, int width);

// Text the editor starts with: the cell text up to its first blank (unless the blank is the first
// character), then with every "0x" removed.
std::string EditStartText(std::string_view cellText);

// Parses an edited text under the row's edit type into a raw value (before limiting); nothing when the
// text cannot be parsed.
std::optional<std::int64_t> ParseEditText(const TMemMapInfo& row, std::string_view text);

struct EditResult {
    std::int64_t value = 0;             // limited value
    int beeps = 0;                      // warning beeps of the limit check
    std::vector<std::uint8_t> bytes;    // the low `width` bytes to write, least significant first
};

// Parse, limit and convert. Nothing when the text cannot be parsed (the caller beeps and restores the cell).
std::optional<EditResult> PrepareWrite(const TMemMapInfo& row, int width, std::string_view text);

}  // namespace korven
