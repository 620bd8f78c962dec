/*
 * Picks the item addresses that backup and restore work on from a device's table. ItemAddresses
 * walks the grid rows, and SettingsAddresses filters that list by storage class, so an item hidden
 * from the grid is never treated as a setting.
 */
#include "ops/backup/SettingsRows.h"

#include "catalogue/servo/ServoFacts.h"

namespace korven::ops {

std::vector<int> ItemAddresses(const WorkingTable& table) {
    std::vector<int> out;
    // Grid rows are counted from 1 up to and including the last visible one. A row with no span
    // starts no item and is passed over.
    for (int r = 1; r <= table.visibleRows(); ++r)
        if (table.gridSpan[static_cast<std::size_t>(r)] > 0) out.push_back(table.addressOfGridRow(r));
    return out;
}

std::vector<int> SettingsAddresses(const WorkingTable& table, bool includeRam) {
    std::vector<int> out;
    for (const int a : ItemAddresses(table)) {
        const TMemMapInfo& row = table.rows[static_cast<std::size_t>(a)];
        const TItemsDest d = row.ItemsDest;
        // A servo's indirect addresses are settings wherever its table keeps them (RAM on the X series).
        const bool indirect = row.Item != nullptr && d != dsROM && row.Item->caption.starts_with("Indirect Address");
        if (d == dsEEP || indirect || (includeRam && d == dsRAM)) out.push_back(a);
    }
    return out;
}

// The return after the switch covers a value outside the enum.
std::string_view StorageClassName(TItemsDest storage) {
    switch (storage) {
        case dsROM: return "ROM";
        case dsEEP: return "EEPROM";
        case dsRAM: return "RAM";
    }
    return "ROM";
}

}  // namespace korven::ops
