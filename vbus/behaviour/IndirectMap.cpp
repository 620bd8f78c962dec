/*
 * Pairs the indirect address and data items of a servo by the number in their captions, then uses
 * the pairs to redirect writes and to fill data bytes. The pairs are fixed at construction, but
 * the mapped addresses are read from the device bytes on each call, so a changed mapping takes
 * effect at once.
 */
#include "IndirectMap.h"

#include <charconv>
#include <map>
#include <string_view>

namespace korven::vbus {

namespace {

// N of a caption "<prefix>N", or nothing.
std::optional<int> SlotNumber(std::string_view caption, std::string_view prefix) {
    if (!caption.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = caption.substr(prefix.size());
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The number must reach the end of the caption: "Indirect Data 12" gives 12, while trailing
    // text or no digits gives nothing.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

}  // namespace

IndirectMap::IndirectMap(const ServoModel& model) : slotOfData_(static_cast<std::size_t>(model.tableSize()), -1) {
    std::map<int, int> addresses;
    std::map<int, int> data;
    for (const ServoItem& item : model.items) {
        if (auto n = SlotNumber(item.caption, "Indirect Address "); n && item.size == 2) addresses[*n] = item.address;
        if (auto n = SlotNumber(item.caption, "Indirect Data "); n && item.size == 1) data[*n] = item.address;
    }
    for (const auto& [n, address] : addresses) {
        const auto d = data.find(n);
        // A number with only one half of the pair gets no slot, so its address keeps -1.
        if (d == data.end()) continue;
        slotOfData_[static_cast<std::size_t>(d->second)] = static_cast<int>(slots_.size());
        slots_.push_back({address, d->second});
    }
}

bool IndirectMap::isData(int address) const {
    return address >= 0 && address < static_cast<int>(slotOfData_.size()) &&
           slotOfData_[static_cast<std::size_t>(address)] >= 0;
}

std::optional<int> IndirectMap::target(std::span<const std::uint8_t> image, int address) const {
    if (!isData(address)) return std::nullopt;
    const Slot& slot = slots_[static_cast<std::size_t>(slotOfData_[static_cast<std::size_t>(address)])];
    if (static_cast<std::size_t>(slot.address) + 2 > image.size()) return std::nullopt;
    // Low byte first: 0x0A, 0x01 gives 266. The result may lie beyond the image, so callers must
    // check it.
    const int mapped = image[static_cast<std::size_t>(slot.address)] | image[static_cast<std::size_t>(slot.address) + 1] << 8;
    if (isData(mapped)) return std::nullopt;
    return mapped;
}

void IndirectMap::refresh(DeviceMemory& memory) const {
    for (const Slot& slot : slots_) {
        const int mapped = memory.u16(slot.address);
        // Data bytes are never copied from, so the order of the slots does not matter.
        if (!isData(mapped)) memory.setU8(slot.data, memory.u8(mapped));
    }
}

}  // namespace korven::vbus
