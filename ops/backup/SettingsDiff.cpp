/*
 * Sets a saved device against one just read, item by item. The walk follows the settings addresses
 * of the device's own table, so an item the file lacks drops out and file rows outside those
 * addresses are not looked at. CompareSettings does not check the models itself; ModelMismatch
 * answers that separately.
 */
#include "ops/backup/SettingsDiff.h"

#include "catalogue/ModelTable.h"
#include "grid/rules/ValueText.h"
#include "ops/backup/SavedValue.h"
#include "ops/backup/SettingsRows.h"

namespace korven::ops {

std::vector<RowComparison> CompareSettings(const SavedDevice& saved, const DeviceSession& device, bool includeRam) {
    std::vector<RowComparison> out;
    const WorkingTable& t = device.table();
    for (const int a : SettingsAddresses(t, includeRam)) {
        const SavedRow* row = saved.row(a);
        if (row == nullptr) continue;
        const TMemMapInfo& info = t.rows[static_cast<std::size_t>(a)];
        const int width = device.itemWidth(a);
        RowComparison c;
        c.address = a;
        c.caption = std::string(info.Caption);
        c.storage = info.ItemsDest;
        c.savedText = row->text;
        c.held = device.itemBytes(a);
        c.deviceText = device.itemText(a);
        // Text that does not parse leaves `wanted` empty and is shown raw, so the row compares
        // unequal to any item of one byte or more. When the limits changed the value, `wanted`
        // holds the changed bytes and `limited` records it.
        if (const auto bytes = SavedValueBytes(info, width, row->text)) {
            c.wanted = bytes->bytes;
            c.limited = bytes->beeps > 0;
            c.wantedText = ValueText(info, c.wanted);
        } else {
            c.wantedText = row->text;
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<std::string> ModelMismatch(const SavedDevice& saved, const DeviceSession& device) {
    if (device.modelWord() == saved.model) return std::nullopt;
    return "the device is a " + std::string(LookupModelName(device.modelWord())) + " (model " +
           std::to_string(device.modelWord()) + "), the file's is a " + saved.modelName + " (model " +
           std::to_string(saved.model) + ")";
}

}  // namespace korven::ops
