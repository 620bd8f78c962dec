/*
 * Keeps a control table, a memory image and the grid's value column in step for one device. A
 * table is chosen first. A successful whole read is then cut to that table's size and goes through
 * apply(), which stores and shows the bytes, runs the follow-up on the image and redraws the rows
 * it adjusted.
 */
#include "DeviceView.h"

#include <algorithm>

namespace korven::cli {

DeviceView::DeviceView(int generation, bool over3m) : generation_(generation), over3m_(over3m) {
    selectControlTable(0);
}

void DeviceView::selectControlTable(std::uint16_t model) {
    table_ = SelectControlTable(generation_, model, over3m_);
    grid_.reset(table_);
}

ReadAllResult DeviceView::readAll(const BusEntries& bus, VarnelHandle handle, std::uint8_t id) {
    ReadAllResult r = ReadAllCore(bus, handle, id, *this);
    if (r.ok) {
        // Neither side may be overrun: a 147-byte table with 100 bytes read gives n = 100, and a
        // negative table size gives 0.
        const auto n = static_cast<std::size_t>(std::clamp(tableSize(), 0, static_cast<int>(r.bytes.size())));
        apply(std::span<const std::uint8_t>(r.bytes.data(), n), 0, true);
    }
    return r;
}

bool DeviceView::holdsOwnTable() const {
    // WhoAreYou works on a copy, so factoryDefault_ stays as it was after the check.
    TFactoryDefault scratch = factoryDefault_;
    return WhoAreYou(generation_, image_, scratch) == table_.deviceType;
}

DeviceFollowUp DeviceView::apply(std::span<const std::uint8_t> bytes, int start, bool force) {
    grid_.storeAndShow(image_, table_, bytes, start, false, force, {});
    const DeviceFollowUp f =
        FollowDevice(generation_, table_, image_, start, static_cast<int>(bytes.size()), factoryDefault_);
    grid_.renderAdjustedRows(image_, table_, f);
    return f;
}

}  // namespace korven::cli
