#include "WatchItem.h"

#include "catalogue/EngineeringValue.h"
#include "catalogue/ItemCaption.h"
#include "grid/rules/ValueText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace korven::ops {
namespace {

float floatOf(std::span<const std::uint8_t> bytes) {
    std::uint32_t bits = 0;
    // Lowest byte first; with fewer than four bytes the upper bits stay zero.
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) bits |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool hasConversion(const TMemMapInfo& row) { return !NumberConversion(row.EUDispFormat).empty(); }

}  // namespace

double WatchItem::value(std::span<const std::uint8_t> bytes) const {
    // A float's bytes are the value itself, so the unit conversion is bypassed, but only for a
    // cell four bytes wide.
    if (row.EditType == edFloat32 && width == 4) return static_cast<double>(floatOf(bytes));
    const std::int64_t raw = RawValue(row, bytes);
    return hasConversion(row) ? EngineeringValue(row, raw) : static_cast<double>(raw);
}

std::string WatchItem::numberText(std::span<const std::uint8_t> bytes, bool raw) const {
    if (row.EditType == edFloat32 && width == 4 && !raw) return Float32Text(floatOf(bytes));
    const std::int64_t r = RawValue(row, bytes);
    if (!raw && hasConversion(row)) {
        if (auto t = FormatEngineering(NumberConversion(row.EUDispFormat), EngineeringValue(row, r))) return *t;
    }
    return std::to_string(r);
}

std::string WatchItem::formatValue(double v) const {
    if (hasConversion(row)) {
        if (auto t = FormatEngineering(NumberConversion(row.EUDispFormat), v)) return *t;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::optional<WatchItem> ItemAt(const WorkingTable& table, int address) {
    // The range check must come before the row is indexed; FindItem relies on it by passing -1 for
    // an address that is too long.
    if (address < 0 || address >= table.size()) return std::nullopt;
    const TMemMapInfo& row = table.rows[static_cast<std::size_t>(address)];
    if (row.nonsense || row.realrow < 1 || static_cast<std::size_t>(row.realrow) >= table.gridSpan.size())
        return std::nullopt;
    const int span = table.gridSpan[static_cast<std::size_t>(row.realrow)];
    // A span below 1 marks a row that begins no cell of its own; otherwise the span becomes the
    // item's width in bytes.
    if (span < 1) return std::nullopt;
    WatchItem item;
    item.address = address;
    item.width = span;
    item.caption = std::string(row.Caption);
    item.unit = row.EditType == edList ? std::string() : UnitOfFormat(row.EUDispFormat);
    // Without a number conversion the whole format would pass as the unit, so it is dropped and
    // the value counts as a plain number.
    if (!hasConversion(row)) item.unit.clear();
    item.row = row;
    return item;
}

std::optional<WatchItem> FindItem(const WorkingTable& table, std::string_view itemText, std::string& error) {
    const bool numeric = !itemText.empty() && std::all_of(itemText.begin(), itemText.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (numeric) {
        const int address = itemText.size() <= 6 ? std::stoi(std::string(itemText)) : -1;
        auto item = ItemAt(table, address);
        if (!item) error = "no item starts at address " + std::string(itemText);
        return item;
    }
    const ItemCaptionMatch match = FindItemByCaption(table, itemText);
    if (!match) {
        error = match.error;
        return std::nullopt;
    }
    return ItemAt(table, match.address);
}

bool IsNumericItem(const TMemMapInfo& row) { return row.EditType != edHex; }

std::vector<WatchItem> NumericItemsOfGridRows(const WorkingTable& table, const std::vector<int>& gridRows) {
    std::vector<int> addresses;
    for (const int r : gridRows) {
        const int address = table.addressOfGridRow(r);
        // A negative address means the grid row has none, so it is skipped.
        if (address >= 0) addresses.push_back(address);
    }
    std::sort(addresses.begin(), addresses.end());
    // unique removes only neighbouring duplicates, hence the sort before it: 132, 116, 132 becomes
    // 116, 132.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::vector<WatchItem> items;
    for (const int address : addresses) {
        auto item = ItemAt(table, address);
        if (item && IsNumericItem(item->row)) items.push_back(std::move(*item));
    }
    return items;
}

bool TableHoldsItems(const WorkingTable& table, const std::vector<WatchItem>& items) {
    // Width and caption are compared as well, since another table may hold a different item at the
    // same address. An empty list gives true.
    return std::all_of(items.begin(), items.end(), [&](const WatchItem& it) {
        const auto there = ItemAt(table, it.address);
        return there && there->width == it.width && there->caption == it.caption;
    });
}

}  // namespace korven::ops
