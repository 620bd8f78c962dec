#pragma once
// The bytes a saved value text stands for under a row, by the grid's edit rules: a list item is given as
// the drop-down entry the grid offers ("1 (1000000bps)"), any other item as the text its value cell shows,
// which the editor starts from ("250 (500us)" is edited as 250).

#include "catalogue/MemMapInfo.h"
#include "grid/rules/EditRules.h"

#include <optional>
#include <string_view>

namespace korven::ops {

// Nothing when the text does not parse. `beeps` tells that the limits changed the value.
std::optional<EditResult> SavedValueBytes(const TMemMapInfo& row, int width, std::string_view text);

}  // namespace korven::ops
