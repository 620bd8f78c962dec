#include "ops/backup/SavedValue.h"

#include "grid/rules/ValueText.h"

#include <string>

namespace korven::ops {

std::optional<EditResult> SavedValueBytes(const TMemMapInfo& row, int width, std::string_view text) {
    if (row.EditType != edList) return PrepareWrite(row, width, EditStartText(text));
    // A list text must be exactly what the grid shows for its number: a drop-down entry ("1 (1000000bps)"),
    // or the number alone for a value beyond the list's items.
    const auto value = ParseEditText(row, text.find(' ') == std::string_view::npos ? std::string(text) + " " : text);
    if (!value || *value < 0 || width < 1 || width > 8) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(*value) >> (8 * i)));
    if (RawValue(row, bytes) != *value || ValueText(row, bytes) != text) return std::nullopt;
    // The list editor reads the number in front of the first blank.
    return PrepareWrite(row, width, text.find(' ') == std::string_view::npos ? std::string(text) + " " : std::string(text));
}

}  // namespace korven::ops
