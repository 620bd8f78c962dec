#pragma once
// An item of a device's control table chosen for sampling: where it lies, how it is named in the column
// headers, and its value as a number (engineering units, or raw) and as the grid's text. Shared by the
// command line's watch and the window's plot.

#include "catalogue/MemMapInfo.h"
#include "catalogue/selection/Selection.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

struct WatchItem {
    int address = 0;
    int width = 1;
    std::string caption;
    std::string unit;  // the display format less its number ("rpm", "%", "ºC"); empty for plain numbers
    TMemMapInfo row;   // the item's first row as the table holds it

    // The engineering value (raw when the item has no unit conversion; a float item's own value).
    double value(std::span<const std::uint8_t> bytes) const;
    // The value as a column of a recording shows it: engineering units with the decimals of the display
    // format, or the raw integer with `raw`.
    std::string numberText(std::span<const std::uint8_t> bytes, bool raw) const;
    // An engineering value with the decimals of the display format (plain numbers as they are).
    std::string formatValue(double v) const;
};

// The item that starts at `address` in a table: a visible row that begins a value cell.
std::optional<WatchItem> ItemAt(const WorkingTable& table, int address);

// The item an argument names: a decimal address, or a caption as FindItemByCaption (catalogue/ItemCaption)
// takes it. `error` says why nothing was found (no such item, or a caption that names several items).
std::optional<WatchItem> FindItem(const WorkingTable& table, std::string_view itemText, std::string& error);

// Items whose values can be drawn as numbers (everything but the hex rows).
bool IsNumericItem(const TMemMapInfo& row);

// The items of grid rows (1-based, any order; covered and hidden rows give nothing), numeric ones only,
// in ascending address order and each once.
std::vector<WatchItem> NumericItemsOfGridRows(const WorkingTable& table, const std::vector<int>& gridRows);

// The same items (address, width, caption) in another table: whether a plot of them can go on there.
bool TableHoldsItems(const WorkingTable& table, const std::vector<WatchItem>& items);

}  // namespace korven::ops
