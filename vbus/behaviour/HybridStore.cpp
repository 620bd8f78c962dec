/*
 * Keeps a byte copy of the servo's Hybrid items, taken on a save request and written back at
 * power-up. The copy has no addresses, so saving and restoring must walk the items in the same
 * order.
 */
#include "HybridStore.h"

#include "Behaviour.h"

namespace korven::vbus {
namespace {

constexpr std::uint8_t kSaveRequest = 1, kSaved = 2, kUnsaved = 0;

}  // namespace

HybridStore::HybridStore(const ServoModel& model) : save_(model.find("Hybrid Save")) {
    for (const ServoItem& item : model.items)
        if (item.area == ServoArea::Hybrid) items_.push_back(&item);
    // Without Hybrid items the null pointer turns every later call into a no-op.
    if (items_.empty()) save_ = nullptr;
}

bool HybridStore::refuses(int address, std::span<const std::uint8_t> data, bool torqueOn) const {
    if (save_ == nullptr || !torqueOn) return false;
    const int offset = save_->address - address;
    // Finds the save item's byte inside a longer write: for data starting at 10 and the item at
    // 12, it is data[2].
    return offset >= 0 && offset < static_cast<int>(data.size()) && data[static_cast<std::size_t>(offset)] == kSaveRequest;
}

void HybridStore::afterWrite(DeviceMemory& m, int address, int length) {
    if (save_ == nullptr) return;
    bool changed = false;
    for (const ServoItem* item : items_) changed = changed || Touches(address, length, item->address, item->size);
    // A save request wins over a change in the same write, whose new values are already in memory
    // and get saved.
    if (Touches(address, length, save_->address) && m.u8(save_->address) == kSaveRequest) {
        saved_.clear();
        for (const ServoItem* item : items_)
            for (int i = 0; i < item->size; ++i) saved_.push_back(m.u8(item->address + i));
        m.setU8(save_->address, kSaved);
    } else if (changed) {
        m.setU8(save_->address, kUnsaved);
    }
}

void HybridStore::powerUp(DeviceMemory& m) {
    if (save_ == nullptr) return;
    if (saved_.empty()) {
        for (const ServoItem* item : items_)
            for (int i = 0; i < item->size; ++i) saved_.push_back(m.u8(item->address + i));
        return;
    }
    std::size_t k = 0;
    for (const ServoItem* item : items_)
        for (int i = 0; i < item->size; ++i) m.setU8(item->address + i, saved_[k++]);
}

}  // namespace korven::vbus
