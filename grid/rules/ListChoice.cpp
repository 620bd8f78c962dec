/*
 * Turns a typed text into one of the drop-down entries that EditorFor gives the row. The text is
 * tried as a whole entry, then as an item number, then as an item text, and the first reading that
 * applies decides.
 */
#include "ListChoice.h"

#include "catalogue/EditLists.h"
#include "EditRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korven {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
    return s;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of raw value v: entries read "v (text)"; a servo item's list leaves out the values it does not name.
std::optional<std::string> entryOf(const std::vector<std::string>& entries, long long v) {
    // The " (" in the prefix keeps value 1 from picking "12 (...)".
    const std::string prefix = std::to_string(v) + " (";
    for (const auto& e : entries)
        if (e.starts_with(prefix)) return e;
    return std::nullopt;
}

// A decimal item number in [0, last].
std::optional<long long> itemNumber(std::string_view t, long long last) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number must use up the whole text, so "3x" and an empty text are no numbers and go on to
    // the item texts.
    if (ec != std::errc() || end != t.data() + t.size() || v < 0 || v > last) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string> ListChoice(const TMemMapInfo& row, int width, std::string_view typed) {
    const std::vector<std::string> entries = EditorFor(row, width).listEntries;
    if (entries.empty() || row.DataList == nullptr) return std::nullopt;
    const std::string_view t = trimmed(typed);
    if (const auto it = std::find(entries.begin(), entries.end(), t); it != entries.end()) return *it;
    // A number in range settles the matter even when the list has no entry for it: the result is
    // then nothing, and an item whose text is that number is not tried.
    if (const auto n = itemNumber(t, static_cast<long long>(row.DataList->items.size()) - 1))
        return entryOf(entries, *n);
    const auto& items = row.DataList->items;
    // An item text picks its entry when exactly one item has that text (exact case first).
    for (const bool exact : {true, false}) {
        std::optional<std::size_t> found;
        bool ambiguous = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Items without a text are skipped, so a blank input picks none of them.
            if (items[i].empty() || (exact ? items[i] != t : !sameIgnoringCase(items[i], t))) continue;
            ambiguous = found.has_value();
            found = i;
        }
        if (found && !ambiguous) return entryOf(entries, static_cast<long long>(*found));
        // Two exact matches end the search, since ignoring case could not make the choice clearer.
        // With items "On" and "ON", typing "On" picks the first in the exact pass, but "on" fits
        // both in the second and picks nothing.
        if (ambiguous) return std::nullopt;
    }
    return std::nullopt;
}

std::string ListChoiceHint(const TMemMapInfo& row, int width) {
    const std::vector<std::string> entries = EditorFor(row, width).listEntries;
    if (entries.empty()) return "The item has no list entries.";
    // Takes the label out of the first entry: "3 (lock)" becomes "lock)" here, and the closing
    // bracket is dropped below.
    const std::string first = entries.front().substr(entries.front().find(" (") + 2);
    std::string hint = "Give a number from 0 to " + std::to_string(row.DataList->items.size() - 1) +
                       " or an item text, such as '" + first.substr(0, first.size() - 1) + "'.";
    return hint;
}

}  // namespace korven
