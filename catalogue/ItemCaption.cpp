/*
 * Finds the item of a control table that a typed name means. FindItemByCaption collects the shown
 * items, compares whole captions, then captions without their byte suffix, and ranks near captions
 * for the error only when both passes find nothing. Comparisons are made on lowered copies, while
 * messages quote the captions as the table spells them.
 */
#include "ItemCaption.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace korven {
namespace {

// The opening bracket is part of each suffix, so "(L)" does not match the end of "(LL)" and the
// order of the list does not matter.
constexpr std::string_view kByteSuffixes[] = {"(L)", "(H)", "(LL)", "(LH)", "(HL)", "(HH)"};
constexpr std::size_t kNearCaptions = 5;

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Edits (insert, delete, replace) that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // One row of the edit table is enough: row[j] holds the cost for the previous prefix of a
    // until it is overwritten, and diagonal keeps the old row[j - 1]. "id" to "led" costs 2, one
    // insert and one replace.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

struct ShownItem {
    int address;
    std::string_view caption;
};

std::vector<ShownItem> shownItems(const WorkingTable& table) {
    std::vector<ShownItem> items;
    for (int r = 1; r <= table.visibleRows(); ++r) {
        // Grid rows count from 1; a row with a span below 1 starts no item and is left out, so an
        // item is listed once, by its first row.
        if (table.gridSpan[static_cast<std::size_t>(r)] < 1) continue;
        const int address = table.addressOfGridRow(r);
        items.push_back({address, table.rows[static_cast<std::size_t>(address)].Caption});
    }
    return items;
}

std::string listed(const std::vector<ShownItem>& items) {
    std::string out;
    for (const ShownItem& it : items)
        out += (out.empty() ? "" : ", ") + ("\"" + std::string(it.caption) + "\" at " + std::to_string(it.address));
    return out;
}

}  // namespace

std::string_view BareCaption(std::string_view caption) {
    for (const std::string_view suffix : kByteSuffixes) {
        if (!caption.ends_with(suffix)) continue;
        const std::string_view bare = trimmed(caption.substr(0, caption.size() - suffix.size()));
        // A caption that is nothing but a suffix stays whole, since an empty name could not be
        // matched sensibly.
        return bare.empty() ? caption : bare;
    }
    return caption;
}

ItemCaptionMatch FindItemByCaption(const WorkingTable& table, std::string_view name) {
    const std::string wanted = lowered(trimmed(name));
    const std::vector<ShownItem> items = shownItems(table);
    ItemCaptionMatch match;
    // The whole caption goes first, so a name typed with its suffix picks that row even when
    // several items share the bare caption.
    for (const bool bare : {false, true}) {
        std::vector<ShownItem> fits;
        for (const ShownItem& it : items)
            if (lowered(bare ? BareCaption(it.caption) : it.caption) == wanted) fits.push_back(it);
        if (fits.size() == 1) {
            match.address = fits.front().address;
            return match;
        }
        // Several fits end the search at this pass; address stays -1, so the match tests false
        // while several carries the choices.
        if (fits.size() > 1) {
            match.error = "\"" + std::string(name) + "\" names several items (" + listed(fits) + "); give the address";
            for (const ShownItem& it : fits) match.several.push_back(it.address);
            return match;
        }
    }
    // Captions that hold the name (or that the name holds) or are a few edits from it, the fewest edits first.
    std::vector<std::pair<std::size_t, ShownItem>> ranked;
    for (const ShownItem& it : items) {
        const std::string bare = lowered(BareCaption(it.caption));
        // An empty name would be found inside every caption, hence the test.
        const bool holds = !wanted.empty() && (bare.find(wanted) != std::string::npos || wanted.find(bare) != std::string::npos);
        const std::size_t distance = editDistance(wanted, bare);
        // The allowance grows with the name: 2 edits for "goal", 5 for the 16 characters of
        // "present position".
        if (holds || distance <= std::max<std::size_t>(2, wanted.size() / 3)) ranked.push_back({distance, it});
    }
    // A stable sort keeps captions with equal distance in grid order, so the cut to five gives the
    // same list each time.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (ranked.size() > kNearCaptions) ranked.resize(kNearCaptions);
    match.error = "no item is called \"" + std::string(name) + "\"";
    if (!ranked.empty() && !wanted.empty()) {
        std::vector<ShownItem> near;
        for (const auto& r : ranked) near.push_back(r.second);
        match.error += "; near: " + listed(near);
    }
    return match;
}

}  // namespace korven
