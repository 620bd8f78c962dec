/*
 * Cuts the text at each comma and each item at its first dash, then expands the ranges into one
 * list. A single bad item rejects the whole text, so the caller gets either the full list or
 * nothing.
 */
#include "IdList.h"

#include <algorithm>
#include <charconv>

namespace korven::discovery {

namespace {

std::optional<int> Number(std::string_view text, int highest) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first non-digit, so the end check is what refuses "12x".
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 0 || value > highest)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<int>> ParseIds(std::string_view text, int highest) {
    std::vector<int> ids;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const auto dash = item.find('-');
        // "-5" leaves an empty low end here, which Number refuses.
        const auto lo = Number(item.substr(0, dash), highest);
        const auto hi = dash == std::string_view::npos ? lo : Number(item.substr(dash + 1), highest);
        if (!lo || !hi || *hi < *lo) return std::nullopt;
        for (int id = *lo; id <= *hi; ++id)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

}  // namespace korven::discovery
