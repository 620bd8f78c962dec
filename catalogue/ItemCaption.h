#pragma once
// How a user names an item of a control table: by the caption of its first grid row ("Present Position (L)")
// or by that caption without the byte suffix ("Present Position"), upper and lower case alike. One lookup
// for every command and window that takes an item's name.

#include "catalogue/selection/Selection.h"

#include <string>
#include <string_view>
#include <vector>

namespace korven {

// A caption less the byte suffix that the rows of a multi-byte value carry (" (L)", " (H)", " (LL)",
// " (LH)", " (HL)", " (HH)", also without the space: "ADV 0(L)"); other captions as they are.
std::string_view BareCaption(std::string_view caption);

struct ItemCaptionMatch {
    int address = -1;      // first address of the item named; -1 when none or several
    std::string error;     // why not, naming the near captions or the items that share the name
    std::vector<int> several;  // the first addresses of the items that share the name, when several do
    explicit operator bool() const { return address >= 0; }
};

// The shown item of `table` that `name` names. The grid's own caption is tried first, then the caption
// without its byte suffix; surrounding spaces do not count. A name that fits no item gives an error
// listing the nearest captions; one that fits several gives an error listing them with their addresses.
ItemCaptionMatch FindItemByCaption(const WorkingTable& table, std::string_view name);

}  // namespace korven
