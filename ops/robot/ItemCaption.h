#pragma once
// An item of a table named as a user writes it: its caption without the byte suffix of a multi-byte value
// ("Max Position Limit" for the rows "Max Position Limit (L)" and "(H)"), letters in any case.

#include "catalogue/selection/Selection.h"

#include <string>
#include <string_view>

namespace korven::ops {

// The caption of the item that starts at `address`, without its byte suffix.
std::string ItemName(const WorkingTable& table, int address);

// The first address of the shown item so named, or -1.
int FindItem(const WorkingTable& table, std::string_view name);

}  // namespace korven::ops
