#pragma once
// The tip of a value cell: what the item allows and where it lives, so that a value can be judged before
// it is written.

#include "catalogue/MemMapInfo.h"

#include <string>

namespace korven {

// Lines of the tip:
//   "Range: MIN to MAX" (raw), with ", ENGMIN to ENGMAX" where the item has an engineering conversion
//   "Unit: UNIT"                                   where the display format names one
//   "Storage: EEPROM (kept at power-off)" | "Storage: RAM (lost at power-off)" | "Storage: read-only"
//   "Allowed: 0-249, 252"                          where the item takes only some values of its range
//   "Values:" and one line "N (label)" per entry   for a list item (the first 16, then "...")
std::string ItemTip(const TMemMapInfo& row);

}  // namespace korven
