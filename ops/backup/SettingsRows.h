#pragma once
// Which items of a device count as its settings: the shown, writable, non-volatile items (the grid's
// EEPROM class); the volatile ones (goal position, torque, LED, ...) only when asked for.

#include "catalogue/selection/Selection.h"

#include <vector>

namespace korven::ops {

// First addresses of the shown items of a table, ascending.
std::vector<int> ItemAddresses(const WorkingTable& table);

// First addresses of the settings items, ascending; RAM items too with `includeRam`. ROM never. A servo's
// Indirect Address items count as settings in either area.
std::vector<int> SettingsAddresses(const WorkingTable& table, bool includeRam);

// Short name of a storage class as the file writes it: "ROM", "EEPROM", "RAM".
std::string_view StorageClassName(TItemsDest storage);

}  // namespace korven::ops
