#include "ops/backup/SettingsRows.h"

namespace korven::ops {

std::vector<int> ItemAddresses(const WorkingTable& table) {
    std::vector<int> out;
    for (int r = 1; r <= table.visibleRows(); ++r)
        if (table.gridSpan[static_cast<std::size_t>(r)] > 0) out.push_back(table.addressOfGridRow(r));
    return out;
}

std::vector<int> SettingsAddresses(const WorkingTable& table, bool includeRam) {
    std::vector<int> out;
    for (const int a : ItemAddresses(table)) {
        const TItemsDest d = table.rows[static_cast<std::size_t>(a)].ItemsDest;
        if (d == dsEEP || (includeRam && d == dsRAM)) out.push_back(a);
    }
    return out;
}

std::string_view StorageClassName(TItemsDest storage) {
    switch (storage) {
        case dsROM: return "ROM";
        case dsEEP: return "EEPROM";
        case dsRAM: return "RAM";
    }
    return "ROM";
}

}  // namespace korven::ops
