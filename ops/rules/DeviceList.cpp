/*
 * Builds the text rows of a device list and moves a row when its device changes ID or rate.
 * Numeric comparisons go through number(), while row equality compares the texts. DeviceListFollow
 * finds the old row with DeviceListRowOf and gets its new place from DeviceListInsertPosition.
 * Nothing is kept between calls.
 */
#include "DeviceList.h"

#include "catalogue/ModelTable.h"
#include "catalogue/registry/DeviceRegistry.h"

#include <algorithm>
#include <charconv>

namespace korven {
namespace {

// Takes the leading digits, so "12x" gives 12; text with no leading number, or one that overflows,
// gives 0.
std::int64_t number(const std::string& s) {
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    return ec == std::errc() ? v : 0;
}

}  // namespace

std::string DeviceListRateText(int generation, const TDXAXRXMemoryMap& image) {
    const DeviceModel& d = DeviceOf(generation, image.ModelNumber());
    const auto rate = d.rateOfCode(image[static_cast<std::size_t>(d.identity.rateAddress)]);
    return rate ? std::to_string(*rate) : "";
}

DeviceListRow DeviceListRowFromImage(int generation, const TDXAXRXMemoryMap& image) {
    const DeviceModel& d = DeviceOf(generation, image.ModelNumber());
    return {std::to_string(image[static_cast<std::size_t>(d.identity.idAddress)]),
            std::string(LookupModelName(image.ModelNumber())), DeviceListRateText(generation, image)};
}

DeviceListRow ScanListRow(int id, const TDXAXRXMemoryMap& image, std::uint32_t portRate) {
    return {std::to_string(id), std::string(LookupModelName(image.ModelNumber())), std::to_string(portRate)};
}

int DeviceListInsertPosition(const std::vector<DeviceListRow>& rows, const DeviceListRow& row) {
    if (std::find(rows.begin(), rows.end(), row) != rows.end()) return -1;
    const std::int64_t rate = number(row.rate);
    const std::int64_t id = number(row.id);
    // Both conditions must hold on the same row: with 1 at 1000000 and 5 at 57600 listed, a new 3
    // at 57600 passes the first row (rate too high) and gets index 1.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (number(rows[i].rate) <= rate && number(rows[i].id) >= id) return static_cast<int>(i);
    return static_cast<int>(rows.size());
}

// Empty texts are ruled out first, because number() would turn them into 0 and match an ID of 0.
int DeviceListRowOf(const std::vector<DeviceListRow>& rows, int id, std::uint32_t rate) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].id.empty() && number(rows[i].id) == id && !rows[i].rate.empty() && number(rows[i].rate) == rate)
            return static_cast<int>(i);
    return -1;
}

DeviceListMove DeviceListFollow(std::vector<DeviceListRow> rows, int fromId, std::uint32_t fromRate, int toId,
                                std::uint32_t toRate) {
    DeviceListMove m;
    const int from = DeviceListRowOf(rows, fromId, fromRate);
    if (from < 0 || (fromId == toId && fromRate == toRate)) {
        m.rows = std::move(rows);
        return m;
    }
    // Built before the erase, since the model text comes from the row that goes away.
    const DeviceListRow moved{std::to_string(toId), rows[static_cast<std::size_t>(from)].model, std::to_string(toRate)};
    rows.erase(rows.begin() + from);
    // Rows at the new place with the same model (the device listed there before, by a scan or a read).
    std::erase_if(rows, [&](const DeviceListRow& r) {
        return r.model == moved.model && number(r.id) == toId && number(r.rate) == toRate;
    });
    // Cannot be -1 here: an identical row would have been erased just above.
    const int at = DeviceListInsertPosition(rows, moved);
    rows.insert(rows.begin() + at, moved);
    m.rows = std::move(rows);
    m.moved = at;
    return m;
}

}  // namespace korven
