/*
 * Keeps one device's table, memory image and rendered texts in step. Choosing a table resets the
 * texts, and bytes from a read or a write take one path that stores them, draws them and then
 * follows what they change.
 */
#include "ops/backup/DeviceSnapshot.h"

#include <algorithm>

namespace korven::ops {

DeviceSnapshot::DeviceSnapshot(int generation, bool over3m, std::uint16_t model)
    : generation_(generation), over3m_(over3m) {
    selectControlTable(model);
}

void DeviceSnapshot::selectControlTable(std::uint16_t model) {
    table_ = SelectControlTable(generation_, model, over3m_);
    grid_.reset(table_);
}

ReadAllResult DeviceSnapshot::readAll(const BusEntries& bus, VarnelHandle handle, std::uint8_t id) {
    const auto once = [&] {
        ReadAllResult r = ReadAllCore(bus, handle, id, *this);
        if (r.ok) {
            // The read may have changed the table, so its size is asked for now; the clamp keeps
            // the span inside the bytes received.
            const auto n = static_cast<std::size_t>(std::clamp(tableSize(), 0, static_cast<int>(r.bytes.size())));
            apply(std::span<const std::uint8_t>(r.bytes.data(), n), 0, true);
        }
        return r;
    };
    ReadAllResult r = once();
    if (r.ok && !holdsOwnTable()) {
        const int reads = r.reads;
        r = once();
        // The second result replaces the first whole, failure included; only the number of reads
        // is summed, so 3 and then 5 reads report 8.
        r.reads += reads;
    }
    return r;
}

DeviceFollowUp DeviceSnapshot::apply(std::span<const std::uint8_t> bytes, int start, bool force) {
    grid_.storeAndShow(image_, table_, bytes, start, false, force, {});
    const DeviceFollowUp f =
        FollowDevice(generation_, table_, image_, start, static_cast<int>(bytes.size()), factoryDefault_);
    grid_.renderAdjustedRows(image_, table_, f);
    return f;
}

std::uint16_t DeviceSnapshot::identifiedModel() const {
    // Identification gets a copy of the factory default to work on, so asking leaves the snapshot
    // unchanged.
    TFactoryDefault scratch = factoryDefault_;
    return WhoAreYou(generation_, image_, scratch);
}

int DeviceSnapshot::itemWidth(int address) const {
    if (address < 0 || address >= table_.size()) return 0;
    const int r = table_.rows[static_cast<std::size_t>(address)].realrow;
    if (r < 1 || static_cast<std::size_t>(r) >= table_.gridSpan.size()) return 0;
    return table_.gridSpan[static_cast<std::size_t>(r)];
}

// The address must lie inside the image, so a -1 from AddressOfCaption has to be sorted out first;
// a row without a width gives an empty vector.
std::vector<std::uint8_t> DeviceSnapshot::itemBytes(int address) const {
    const auto from = image_.bytes.begin() + address;
    return {from, from + itemWidth(address)};
}

const std::string& DeviceSnapshot::itemText(int address) const {
    return grid_.text(table_.rows[static_cast<std::size_t>(address)].realrow);
}

int AddressOfCaption(const WorkingTable& table, std::string_view caption) {
    for (int a = 0; a < table.size(); ++a)
        if (table.rows[static_cast<std::size_t>(a)].Caption == caption) return a;
    return -1;
}

}  // namespace korven::ops
