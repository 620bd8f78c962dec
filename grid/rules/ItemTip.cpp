/*
 * Builds a value cell's tip by appending to one string, in a fixed order. The raw range and the
 * storage line are written for every row, while unit, allowed values and list values join only
 * when the row has them.
 */
#include "ItemTip.h"

#include "catalogue/EditLists.h"
#include "catalogue/EngineeringValue.h"

namespace korven {
namespace {

constexpr std::size_t kListedValues = 16;

std::string storageText(TItemsDest d) {
    switch (d) {
        case dsEEP: return "EEPROM (kept at power-off)";
        case dsRAM: return "RAM (lost at power-off)";
        case dsROM: return "read-only";
    }
    return "read-only";
}

// "0-249, 252": the runs of a set of allowed values.
std::string runsText(const TSetConcrete& set) {
    std::string out;
    // Each pass writes one run, then moves v to its end so the loop resumes behind it. With 0 to
    // 249 and 252 allowed, v = 0 gives "0-249", 250 and 251 are skipped, and 252 stands alone.
    // Values above 255 are not looked at.
    for (int v = 0; v <= 255; ++v) {
        if (!set.contains(static_cast<std::uint64_t>(v))) continue;
        int last = v;
        while (last < 255 && set.contains(static_cast<std::uint64_t>(last + 1))) ++last;
        if (!out.empty()) out += ", ";
        out += std::to_string(v);
        if (last > v) out += "-" + std::to_string(last);
        v = last;
    }
    return out;
}

}  // namespace

std::string ItemTip(const TMemMapInfo& row) {
    std::string tip = "Range: " + std::to_string(row.MinValue) + " to " + std::to_string(row.MaxValue);
    if (row.EditType != edList && row.EditType != edFloat32) {
        const auto low = EngineeringText(row, row.MinValue);
        const auto high = EngineeringText(row, row.MaxValue);
        // Both limits must convert, or the line keeps just the raw range.
        if (low && high) tip += ", " + *low + " to " + *high;
    }
    const std::string unit = row.EditType == edList ? std::string() : UnitOfFormat(row.EUDispFormat);
    if (!unit.empty()) tip += "\nUnit: " + unit;
    tip += "\nStorage: " + storageText(row.ItemsDest);
    if (!row.SetConcrete.empty()) tip += "\nAllowed: " + runsText(row.SetConcrete);
    if (row.EditType == edList && row.DataList != nullptr && row.DataList->size() > 0) {
        tip += "\nValues:";
        const std::size_t n = row.DataList->size();
        for (std::size_t i = 0; i < n && i < kListedValues; ++i)
            tip += "\n" + std::to_string(i) + " (" + row.DataList->items[i] + ")";
        if (n > kListedValues) tip += "\n...";
    }
    return tip;
}

}  // namespace korven
