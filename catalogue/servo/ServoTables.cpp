/*
 * Builds a model's control table from its facts on first request and hands out the same object
 * afterwards. For each item buildTable takes limits, edit type, list and unit format from the
 * public helpers, which also serve callers directly. Tables and edit lists sit in two caches, each
 * with its own mutex; building a table takes the list mutex while the table mutex is held, so list
 * code must not ask for a table.
 */
#include "ServoTables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace korven {
namespace {

std::pair<std::int64_t, std::int64_t> typeRange(const ServoItem& item) {
    const int bits = item.size * 8;
    // The shifts are done in 64 bits so that a 4-byte item does not overflow: unsigned it gives
    // 0..4294967295, and a signed 2-byte item gives -32768..32767.
    if (item.isSigned) return {-(std::int64_t{1} << (bits - 1)), (std::int64_t{1} << (bits - 1)) - 1};
    return {0, (std::int64_t{1} << bits) - 1};
}

// A list the item's values all come from: its drop-down covers the item. Every value the list names lies in
// the documented range, when there is one (Operating Mode 0..16 over 1, 3, 4, 16); a list beside the range
// (Secondary ID 0..252 with 253..255 named, Bus Watchdog 1..127 with 0 and -1) keeps a number entry.
bool listCoversItem(const ServoItem& item) {
    if (!item.list || item.list->bitField || item.list->entries.empty()) return false;
    for (const auto& e : item.list->entries) {
        // A negative value has no slot in the edit list, which is indexed by raw value.
        if (e.value < 0 || e.value > 255) return false;
        if ((item.min && e.value < *item.min) || (item.max && e.value > *item.max)) return false;
    }
    return true;
}

std::string suffixed(const std::string& caption, int size) {
    if (size == 2) return caption + " (L)";
    if (size == 4) return caption + " (LL)";
    return caption;
}

TControlTable buildTable(const ServoModel& m) {
    TableBuilder b(m.name, m.tableSize());
    int next = 0;
    for (const auto& item : m.items) {
        if (item.address > next) b.hidden(next, item.address - 1);
        const auto [lo, hi] = ServoEditLimits(item);
        const TEditStype edit = ServoEditType(item);
        ValueSpec& entry = b.add(item.address, item.size, suffixed(item.caption, item.size), item.storageClass(), lo, hi,
                                edit);
        if (edit == edList) {
            entry.withList(ServoEditList(*item.list));
            TSetConcrete set;
            for (const auto& e : item.list->entries) set.add(static_cast<int>(e.value));
            entry.in(set);
        }
        if (item.scale > 0.0) entry.conv(item.scale, ServoUnitFormat(item.scale, item.unit));
        next = item.end();
    }
    TControlTable t = MakeControlTable(b);
    // Rows keep pointers into `m.items`, so the model must outlive the table; the facts do, being
    // constant for the whole process.
    for (const auto& item : m.items) t.Rows[static_cast<std::size_t>(item.address)].Item = &item;
    return t;
}

}  // namespace

TEditStype ServoEditType(const ServoItem& item) {
    if (listCoversItem(item)) return edList;
    if (item.list && item.list->bitField) return edHex;
    return item.isSigned ? edSint : edUint;
}

std::pair<std::int64_t, std::int64_t> ServoEditLimits(const ServoItem& item) {
    auto [lo, hi] = typeRange(item);
    if (item.min) lo = *item.min;
    if (item.max) hi = *item.max;
    if (item.list && !item.list->bitField && (item.min || item.max)) {
        for (const auto& e : item.list->entries) {
            // Bus Watchdog 1..127 with 0 and -1 named becomes 0..127: 0 widens the range, -1 is
            // skipped.
            if (e.value < 0 && lo >= 0) continue;  // a state the device reports, never one to write
            lo = std::min(lo, e.value);
            hi = std::max(hi, e.value);
        }
    }
    const auto [tlo, thi] = typeRange(item);
    return {std::clamp(lo, tlo, thi), std::clamp(hi, tlo, thi)};
}

std::string ServoUnitFormat(double scale, std::string_view unit) {
    if (!(scale > 0.0)) return {};
    int decimals = 0;
    // Enough decimals to show the first significant digit of one raw step: 0.229 gives 1, 0.088
    // gives 2. A fraction above 1, such as 2.69, would come out as 0 and is raised to 1.
    if (scale != std::floor(scale)) decimals = std::max(1, static_cast<int>(std::ceil(-std::log10(scale))));
    std::string shown(unit);
    if (unit == "degC") shown = "\u00B0C";
    std::string escaped;
    for (char c : shown) {
        escaped.push_back(c);
        // The result is a printf format, where a lone percent sign would start a conversion.
        if (c == '%') escaped.push_back('%');
    }
    std::string f = "%." + std::to_string(decimals) + "f";
    if (!escaped.empty()) f += " " + escaped;
    return f;
}

const TEditList& ServoEditList(const ServoValueList& list) {
    static std::mutex mutex;
    static std::map<const ServoValueList*, std::unique_ptr<TEditList>> lists;
    const std::scoped_lock lock(mutex);
    auto& slot = lists[&list];
    if (!slot) {
        slot = std::make_unique<TEditList>();
        slot->name = InternCatalogueString(list.name);
        // Starting at -1 gives an empty or all-negative list zero slots. Values 1, 3, 4 and 16
        // give 17 slots, with the unnamed ones left empty.
        std::int64_t top = -1;
        for (const auto& e : list.entries) top = std::max(top, e.value);
        slot->items.resize(static_cast<std::size_t>(top + 1));
        for (const auto& e : list.entries)
            if (e.value >= 0) slot->items[static_cast<std::size_t>(e.value)] = e.meaning;
    }
    return *slot;
}

const TControlTable* ServoControlTable(std::uint16_t model) {
    const ServoModel* m = FindServoModel(model);
    if (!m) return nullptr;
    static std::mutex mutex;
    static std::map<std::uint16_t, std::unique_ptr<TControlTable>> tables;
    // Unknown numbers have already returned, so they leave no empty slot in the map. Holding the
    // lock through the build makes a second caller wait for the same table.
    const std::scoped_lock lock(mutex);
    auto& slot = tables[model];
    if (!slot) slot = std::make_unique<TControlTable>(buildTable(*m));
    return slot.get();
}

}  // namespace korven
