/*
 * Judges a proposed bus write without carrying it out. The judge step applies the bytes to a copy
 * of the device memory, follows indirect data bytes to their targets, collects the items touched,
 * and checks each one's resulting value against the range in force. Range and list checks read
 * that copy, while the torque lock reads the memory as it stands. The model and the indirect map
 * are held by reference, so both must outlive this object.
 */
#include "ItemWriteRules.h"

#include <algorithm>
#include <vector>

namespace korven::vbus {

ItemWriteRules::ItemWriteRules(const ServoModel& model, const IndirectMap& indirect)
    : model_(model), indirect_(indirect), torque_(model.find("Torque Enable")), mode_(model.find("Operating Mode")) {}

// An item the model lacks gives nothing, so a missing "Torque Enable" counts as off and a missing
// "Operating Mode" never matches position mode.
std::optional<std::int64_t> ItemWriteRules::valueOf(const ServoItem* item, std::span<const std::uint8_t> image) const {
    if (item == nullptr) return std::nullopt;
    return ServoItemValue(*item, image.data(), image.size());
}

std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> ItemWriteRules::range(
    const ServoItem& item, std::span<const std::uint8_t> image) const {
    if (item.boundBy.size() == 1) {
        // A signed item under a limit of 885 gets -885..885; an unreadable limit falls through to
        // the ranges below.
        if (const auto limit = valueOf(model_.find(item.boundBy[0]), image))
            return {item.isSigned ? -*limit : 0, *limit};
    } else if (item.boundBy.size() == 2 && valueOf(mode_, image) == kPositionMode) {
        // Ordering the two limits keeps the interval valid when they are swapped: 3000 and 1000
        // give 1000..3000.
        const auto lo = valueOf(model_.find(item.boundBy[0]), image);
        const auto hi = valueOf(model_.find(item.boundBy[1]), image);
        if (lo && hi) return {std::min(*lo, *hi), std::max(*lo, *hi)};
    }
    if (item.alt && static_cast<std::size_t>(item.alt->whenAddress) < image.size() &&
        (image[static_cast<std::size_t>(item.alt->whenAddress)] & item.alt->whenMask) != 0)
        return {item.alt->min ? item.alt->min : item.min, item.alt->max ? item.alt->max : item.max};
    return {item.min, item.max};
}

bool ItemWriteRules::allows(const ServoItem& item, std::int64_t value, std::span<const std::uint8_t> image) const {
    const auto bounds = range(item, image);
    const auto within = [&bounds](std::int64_t v) {
        return (!bounds.first || v >= *bounds.first) && (!bounds.second || v <= *bounds.second);
    };
    if (item.list != nullptr && !item.list->bitField && !item.list->entries.empty()) {
        const auto& entries = item.list->entries;
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.value == value; });
        if (listed) return true;
        // Tested against the documented range, not the one in force. With entries 0, 1 and 3 in
        // 0..16, a 2 is refused; an entry of 255 beyond 0..252 leaves 100 to the bounds check.
        const bool enumerates = std::all_of(entries.begin(), entries.end(), [&](const auto& e) {
            return (!item.min || e.value >= *item.min) && (!item.max || e.value <= *item.max);
        });
        if (enumerates) return false;
    }
    return within(value);
}

WriteVerdict ItemWriteRules::judge(const DeviceMemory& memory, int address, std::span<const std::uint8_t> data) const {
    const auto current = memory.all();
    std::vector<std::uint8_t> image(current.begin(), current.end());
    std::vector<int> changed;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int a = address + static_cast<int>(i);
        image[static_cast<std::size_t>(a)] = data[i];
        changed.push_back(a);
    }
    // Runs after all written bytes are in the image, so a write that sets an indirect address and
    // its data together uses the new mapping.
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto mapped = indirect_.target(image, address + static_cast<int>(i));
        if (!mapped) continue;
        if (*mapped < 0 || *mapped >= memory.size()) return WriteVerdict::OutOfRange;
        image[static_cast<std::size_t>(*mapped)] = data[i];
        changed.push_back(*mapped);
    }

    // Read from the state before the write, so switching torque off in the same write does not
    // unlock EEPROM items.
    const bool torqueOn = valueOf(torque_, current).value_or(0) != 0;
    std::vector<const ServoItem*> touched;
    for (const int a : changed) {
        const ServoItem* item = model_.itemCovering(a);
        if (item == nullptr) {
            if (memory.storage(a) == dsROM) return WriteVerdict::NoAccess;
            continue;
        }
        if (!item->writable) return WriteVerdict::NoAccess;
        if (item->area == ServoArea::EEPROM && torqueOn) return WriteVerdict::NoAccess;
        if (std::find(touched.begin(), touched.end(), item) == touched.end()) touched.push_back(item);
    }
    // Only touched items are checked, so lowering a limit does not re-judge a goal already stored.
    for (const ServoItem* item : touched) {
        const auto value = valueOf(item, image);
        if (value && !allows(*item, *value, image)) return WriteVerdict::OutOfRange;
    }
    return WriteVerdict::Take;
}

}  // namespace korven::vbus
