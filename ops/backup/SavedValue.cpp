#include "ops/backup/SavedValue.h"

#include <algorithm>
#include <string>

namespace korven::ops {

std::optional<EditResult> SavedValueBytes(const TMemMapInfo& row, int width, std::string_view text) {
    if (row.EditType != edList) return PrepareWrite(row, width, EditStartText(text));
    const std::vector<std::string> entries = EditorFor(row, width).listEntries;
    if (std::find(entries.begin(), entries.end(), text) != entries.end()) return PrepareWrite(row, width, text);
    // A value beyond the list's items shows as its number alone; the number in front of a blank is what
    // the list editor reads.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (static_cast<std::size_t>(std::stoll(std::string(text.substr(0, 18)))) < entries.size()) return std::nullopt;
    return PrepareWrite(row, width, std::string(text) + " ");
}

}  // namespace korven::ops
