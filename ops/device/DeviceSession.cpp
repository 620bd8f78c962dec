/*
 * Keeps one device's image, its control table and the grid texts in step. Received bytes go
 * through take(), which stores them, shows them and then lets the device rules react, for instance
 * to a changed operating mode. Selecting another table rebuilds the rows but keeps the image, so
 * the same bytes reappear under the new layout. readAll() ties these together, with the session
 * itself as the host that ReadAllCore calls back.
 */
#include "ops/device/DeviceSession.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "ops/rules/ScanRules.h"

#include <algorithm>

namespace korven::ops {

DeviceSession::DeviceSession(int generation, bool over3m, std::uint16_t model)
    : generation_(generation), over3m_(over3m) {
    selectControlTable(model);
}

void DeviceSession::selectControlTable(std::uint16_t model) {
    deviceType_ = model;
    table_ = SelectControlTable(generation_, model, over3m_);
    grid_.reset(table_);
    // The new rows show what the image holds, once something of the device has been read.
    if (holdsDevice_ && table_.size() > 0) grid_.renderAll(image_, table_);
}

// Forgets the bytes and texts but keeps the table and model, so the rows remain, without values.
void DeviceSession::clear() {
    image_.clear();
    holdsDevice_ = false;
    grid_.clearTexts();
}

DeviceSession::Taken DeviceSession::take(std::span<const std::uint8_t> bytes, int start, bool visibleOnly, bool force,
                                         VisibleWindow window) {
    Taken t;
    const int count = static_cast<int>(bytes.size());
    if (count > 0 && start >= 0) {
        holdsDevice_ = true;
        t.shownRows = grid_.storeAndShow(image_, table_, bytes, start, visibleOnly, force, window);
    }
    // Must come after the store, since the rules look at the image with the new bytes in it. It
    // also runs when nothing was stored.
    t.followUp = FollowDevice(generation_, table_, image_, start, count, factoryDefault_);
    // Rows the follow-up switched (signed multi-turn positions) are rendered again with their new form.
    t.adjustedRows = grid_.renderAdjustedRows(image_, table_, t.followUp);
    // A follow-up without a mode leaves the last known one in place.
    if (t.followUp.ctrlMode) ctrlMode_ = *t.followUp.ctrlMode;
    lastFollowUp_ = t.followUp;
    return t;
}

ReadAllResult DeviceSession::readAll(const BusEntries& bus, VarnelHandle handle, std::uint8_t id,
                                     const FirstRead* first) {
    // One round is a read plus storing its bytes. `first` serves the first round only; a second
    // one must ask the device again.
    const auto once = [&] {
        ReadAllResult r = ReadAllCore(bus, handle, id, *this, first);
        first = nullptr;
        if (r.ok) {
            // Clamped because the table size has to fit the buffer before a span is laid over it.
            const auto n = static_cast<std::size_t>(std::clamp(tableSize(), 0, static_cast<int>(r.bytes.size())));
            apply(std::span<const std::uint8_t>(r.bytes.data(), n), 0, true);
        }
        return r;
    };
    ReadAllResult r = once();
    // Storing the bytes can show that the selected table is not the device's own. One more round
    // follows, never a loop, and its result replaces the first; the read counts add up, so 2 and 1
    // are reported as 3.
    if (r.ok && !holdsOwnTable()) {
        const int reads = r.reads;
        r = once();
        r.reads += reads;
    }
    return r;
}

std::uint16_t DeviceSession::identifiedModel() const {
    // Identification may update the factory defaults, so this query hands it a copy and leaves the
    // session unchanged.
    TFactoryDefault scratch = factoryDefault_;
    return WhoAreYou(generation_, image_, scratch);
}

// The width comes from the grid row that the address belongs to. An address outside the table or
// without a grid row gives 0, which makes itemBytes() return an empty vector.
int DeviceSession::itemWidth(int address) const {
    if (address < 0 || address >= table_.size()) return 0;
    const int r = table_.rows[static_cast<std::size_t>(address)].realrow;
    if (r < 1 || static_cast<std::size_t>(r) >= table_.gridSpan.size()) return 0;
    return table_.gridSpan[static_cast<std::size_t>(r)];
}

std::vector<std::uint8_t> DeviceSession::itemBytes(int address) const {
    const auto from = image_.bytes.begin() + address;
    return {from, from + itemWidth(address)};
}

// Unlike itemWidth(), this does not check the address: it must be a row of the current table.
const std::string& DeviceSession::itemText(int address) const {
    return grid_.text(table_.rows[static_cast<std::size_t>(address)].realrow);
}

// Works out where the device would answer after a write, without sending it. The write is played
// through FollowDevice on copies of the table, image and factory defaults, so the session stays as
// it is. `address` must lie within the image, because the room left after it is computed unsigned.
DeviceSession::Destination DeviceSession::destinationAfter(int id, std::uint32_t rate, int address,
                                                           std::span<const std::uint8_t> bytes) const {
    WorkingTable table = table_;
    TDXAXRXMemoryMap image = image_;
    TFactoryDefault fd = factoryDefault_;
    const std::size_t n = std::min(bytes.size(), TDXAXRXMemoryMap::kSize - static_cast<std::size_t>(address));
    std::copy_n(bytes.begin(), n, image.bytes.begin() + address);
    const DeviceFollowUp f = FollowDevice(generation_, table, image, address, static_cast<int>(n), fd);
    // What the write does not change keeps the caller's value: a new ID alone leaves the rate as
    // passed in.
    Destination d{f.targetId.value_or(id), f.rate.value_or(rate)};
    // Covers a write that starts at the rate item although the follow-up named no rate. The first
    // byte is tried as a rate code for this model, and failing that the rate is taken from the
    // patched image.
    if (!f.rate && address == DeviceOf(generation_, table_.deviceType).identity.rateAddress && n > 0)
        d.rate = FollowRate(generation_, modelWord(), bytes[0]).value_or(ExpectedRate(generation_, image));
    return d;
}

// Exact, case-sensitive match; the lowest address wins if a caption occurs twice. Test for -1
// before using the result as an index.
int AddressOfCaption(const WorkingTable& table, std::string_view caption) {
    for (int a = 0; a < table.size(); ++a)
        if (table.rows[static_cast<std::size_t>(a)].Caption == caption) return a;
    return -1;
}

}  // namespace korven::ops
