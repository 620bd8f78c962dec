#pragma once
// Which entry of a list item's drop-down a typed value picks. The grid offers the list's entries
// ("3 (lock)") and nothing else; on the command line the entry can be given whole, by its number ("3") or
// by its item text ("lock"); a robot file names list values the same way.

#include "catalogue/MemMapInfo.h"

#include <optional>
#include <string>
#include <string_view>

namespace korven {

// The drop-down entry the text picks, or nothing when it picks none.
std::optional<std::string> ListChoice(const TMemMapInfo& row, int width, std::string_view typed);
// A short hint at the valid choices of a list item.
std::string ListChoiceHint(const TMemMapInfo& row, int width);

}  // namespace korven
