/*
 * Combines a servo model's facts with a byte image of the device to tell which range and unit an
 * item has at the moment, whether it is locked, and what its error registers say. AdjustServoRows
 * writes the current ranges and units into the table rows; the other functions only compute a
 * result. An image too short for an item makes its value unknown: limits then stay at the
 * documented range, a lock reads as off and error text is empty. ServoReadSpans needs no image and
 * plans block reads from the item addresses.
 */
#include "ServoRows.h"

#include "catalogue/TableBuilder.h"
#include "ServoTables.h"

#include <algorithm>
#include <cstdio>

namespace korven {
namespace {

std::optional<std::int64_t> valueOf(const ServoModel& model, std::string_view caption,
                                    std::span<const std::uint8_t> image) {
    const ServoItem* item = model.find(caption);
    if (!item) return std::nullopt;
    return ServoItemValue(*item, image.data(), image.size());
}

bool altActive(const ServoItem& item, std::span<const std::uint8_t> image) {
    if (!item.alt) return false;
    const auto a = static_cast<std::size_t>(item.alt->whenAddress);
    return a < image.size() && (image[a] & item.alt->whenMask) != 0;
}

}  // namespace

std::pair<std::int64_t, std::int64_t> ServoCurrentLimits(const ServoModel& model, const ServoItem& item,
                                                         std::span<const std::uint8_t> image) {
    auto limits = ServoEditLimits(item);
    // The alternative range takes precedence, and the bounding items are not consulted while it is
    // active. A bound it leaves out keeps the value from ServoEditLimits.
    if (altActive(item, image)) {
        if (item.alt->min) limits.first = *item.alt->min;
        if (item.alt->max) limits.second = *item.alt->max;
        return limits;
    }
    if (item.boundBy.size() == 2) {
        // A range between two items (Goal Position between Min and Max Position Limit) holds in position mode
        // only; the other modes keep the documented widest range (the multi-turn range).
        const auto mode = valueOf(model, "Operating Mode", image);
        const auto lo = valueOf(model, item.boundBy[0], image);
        const auto hi = valueOf(model, item.boundBy[1], image);
        // An unknown mode or limit, or a minimum above the maximum, leaves the documented range in
        // place. With limits of 1000 and 3000 in position mode the result is 1000..3000.
        if (mode == kServoPositionMode && lo && hi && *lo <= *hi) limits = {*lo, *hi};
    } else if (item.boundBy.size() == 1) {
        // A range up to one item's value: symmetric for a signed item (Goal PWM -PWM Limit..PWM Limit), from
        // the documented minimum otherwise (Profile Velocity 0..Velocity Limit).
        if (const auto v = valueOf(model, item.boundBy[0], image); v && *v >= 0) {
            // A negative lower limit selects the symmetric form: -885..885 with a bound of 500
            // becomes -500..500, and 0..1023 with 300 becomes 0..300. The max() keeps the range
            // from turning upside down when the bound lies below the minimum.
            if (limits.first < 0)
                limits = {-*v, *v};
            else
                limits.second = std::max(limits.first, *v);
        }
    }
    return limits;
}

std::vector<int> AdjustServoRows(std::vector<TMemMapInfo>& rows, const ServoModel& model,
                                 std::span<const std::uint8_t> image) {
    std::vector<int> unitChanged;
    for (const ServoItem& item : model.items) {
        const auto a = static_cast<std::size_t>(item.address);
        // The row must point at this very item, so rows built from another model or table are left
        // untouched.
        if (a >= rows.size() || rows[a].Item != &item) continue;
        if (item.boundBy.empty() && !item.alt) continue;
        const auto [lo, hi] = ServoCurrentLimits(model, item, image);
        // The range goes into the row of every byte of the item, whereas the unit below is set on
        // its first row alone.
        for (int k = 0; k < item.size && a + static_cast<std::size_t>(k) < rows.size(); ++k) {
            rows[a + static_cast<std::size_t>(k)].MinValue = lo;
            rows[a + static_cast<std::size_t>(k)].MaxValue = hi;
        }
        if (item.alt) {
            const bool alt = altActive(item, image);
            const double gain = alt ? item.alt->scale : item.scale;
            const std::string format = alt ? ServoUnitFormat(item.alt->scale, item.alt->unit)
                                           : ServoUnitFormat(item.scale, item.unit);
            // Only a real switch is written and reported, so a repeated call with the same image
            // returns no addresses.
            if (rows[a].EUConvGain != gain || rows[a].EUDispFormat != format) {
                rows[a].EUConvGain = gain;
                // `format` ends with this block, so the row takes the text that
                // InternCatalogueString returns.
                rows[a].EUDispFormat = format.empty() ? std::string_view{} : InternCatalogueString(format);
                unitChanged.push_back(item.address);
            }
        }
    }
    return unitChanged;
}

const ServoItem* ServoTorqueItem(const ServoModel& model) { return model.find("Torque Enable"); }

bool ServoEepromLocked(const ServoModel& model, const ServoItem& item, std::span<const std::uint8_t> image) {
    if (item.area != ServoArea::EEPROM || !item.writable) return false;
    const ServoItem* torque = ServoTorqueItem(model);
    if (!torque) return false;
    const auto on = ServoItemValue(*torque, image.data(), image.size());
    return on && *on != 0;
}

std::string ServoHardwareErrorWords(const ServoModel& model, std::span<const std::uint8_t> image) {
    const ServoItem* item = model.find("Hardware Error Status");
    if (!item) return ServoErrorCodeWords(model, image);
    if (!item->list) return {};
    const auto v = ServoItemValue(*item, image.data(), image.size());
    if (!v || *v == 0) return {};
    std::string words;
    for (const ServoValueMeaning* m : item->list->matching(static_cast<std::uint64_t>(*v))) {
        if (!words.empty()) words += ", ";
        words += m->meaning;
    }
    // A bit the list does not name still is an error.
    std::uint64_t named = 0;
    for (const auto& e : item->list->entries) named |= e.mask;
    // With 0x45 read and 0x04 the only named bit in it, the text is that bit's meaning followed by
    // "unnamed bits 0x41".
    if ((static_cast<std::uint64_t>(*v) & ~named) != 0) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%02llX", static_cast<unsigned long long>(static_cast<std::uint64_t>(*v) & ~named));
        words += (words.empty() ? "" : ", ") + std::string("unnamed bits ") + hex;
    }
    return words;
}

std::string ServoErrorCodeWords(const ServoModel& model, std::span<const std::uint8_t> image) {
    const ServoItem* item = model.find("Error Code");
    if (!item) return {};
    const auto v = ServoItemValue(*item, image.data(), image.size());
    if (!v || *v == 0) return {};
    // Here the value is one code, not a set of bits, hence find() instead of matching(); a code
    // without a line is shown by its number.
    const ServoValueMeaning* m = item->list != nullptr ? item->list->find(*v) : nullptr;
    return m != nullptr ? m->meaning : "error code " + std::to_string(*v);
}

std::vector<ServoReadSpan> ServoReadSpans(const ServoModel& model, int splitGap) {
    std::vector<ServoReadSpan> spans;
    for (const ServoItem& item : model.items) {
        // Relies on items in ascending order. A gap of up to splitGap bytes is read along with its
        // neighbours: with splitGap 4, items at 0..5 and 10..11 share the span of start 0 and
        // length 12, while a splitGap of 3 gives two spans.
        if (!spans.empty() && item.address - (spans.back().start + spans.back().length) <= splitGap)
            spans.back().length = item.end() - spans.back().start;
        else
            spans.push_back({item.address, item.size});
    }
    return spans;
}

}  // namespace korven
