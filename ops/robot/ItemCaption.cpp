/*
 * Turns the captions of a control table into the names users type, and resolves a typed name to an
 * address by walking the grid rows from 1 and comparing bare captions without regard to case; the
 * first match wins.
 */
#include "ops/robot/ItemCaption.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korven::ops {
namespace {

std::string_view WithoutByteSuffix(std::string_view caption) {
    // No suffix in the list ends another, as each starts with a space and a bracket, so their
    // order does not matter.
    static constexpr std::array<std::string_view, 6> kSuffixes{" (L)", " (H)", " (LL)", " (LH)", " (HL)", " (HH)"};
    for (const std::string_view s : kSuffixes)
        if (caption.ends_with(s)) return caption.substr(0, caption.size() - s.size());
    return caption;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string ItemName(const WorkingTable& table, int address) {
    if (address < 0 || address >= table.size()) return {};
    return std::string(WithoutByteSuffix(std::string_view(table.rows[static_cast<std::size_t>(address)].Caption)));
}

int FindItem(const WorkingTable& table, std::string_view name) {
    for (int r = 1; r <= table.visibleRows(); ++r) {
        if (table.gridSpan[static_cast<std::size_t>(r)] <= 0) continue;
        const int a = table.addressOfGridRow(r);
        if (SameLetters(ItemName(table, a), name)) return a;
    }
    return -1;
}

}  // namespace korven::ops
