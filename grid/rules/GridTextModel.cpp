/*
 * Renders device image bytes into one text per grid row and reports which rows changed, so that a
 * caller can redraw just those. The storing and rendering methods go through renderAddress, which
 * maps an address to its row and compares the new text with the old. reset() must run with the
 * same table first, since it sizes the texts that the row checks rely on. The image itself is
 * written only by storeAndShow.
 */
#include "GridTextModel.h"

#include "ValueText.h"

#include <algorithm>
#include <cstring>

namespace korven {

void GridTextModel::reset(const WorkingTable& table) {
    // The extra element is the header, so grid rows 1 to visibleRows() are valid indexes.
    texts_.assign(static_cast<std::size_t>(table.visibleRows() + 1), std::string());
}

void GridTextModel::clearTexts() {
    for (auto& t : texts_) t.clear();
}

// True only when the cell was written. `a` must be a valid index into the table's rows and lie
// inside the image.
bool GridTextModel::renderAddress(const TDXAXRXMemoryMap& image, const WorkingTable& table, int a,
                                  bool visibleOnly, VisibleWindow window) {
    const TMemMapInfo& info = table.rows[static_cast<std::size_t>(a)];
    const int r = info.realrow;
    if (r < 1 || r >= static_cast<int>(table.gridSpan.size()) || r >= rowCount()) return false;
    const int width = table.gridSpan[static_cast<std::size_t>(r)];
    if (width == 0) return false;  // covered by the join of the item above
    // With firstRow 10 and rowCount 5, rows 9 to 17 are rendered.
    if (visibleOnly && (r < window.firstRow - 1 || r > window.firstRow + window.rowCount + 2)) return false;
    const std::size_t from = static_cast<std::size_t>(a);
    // An item that would run past the end of the image is cut there.
    const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(width), TDXAXRXMemoryMap::kSize - from);
    std::string text = ValueText(info, std::span<const std::uint8_t>(&image.bytes[from], w));
    std::string& cell = texts_[static_cast<std::size_t>(r)];
    // An empty cell does not take this exit, so it is reported as written even if the new text is
    // empty too.
    if (!cell.empty() && cell == text) return false;
    cell = std::move(text);
    return true;
}

std::vector<int> GridTextModel::storeAndShow(TDXAXRXMemoryMap& image, const WorkingTable& table,
                                             std::span<const std::uint8_t> bytes, int start, bool visibleOnly,
                                             bool force, VisibleWindow window) {
    std::vector<int> written;
    if (start < 0 || static_cast<std::size_t>(start) >= TDXAXRXMemoryMap::kSize) return written;
    const std::size_t count = std::min(bytes.size(), TDXAXRXMemoryMap::kSize - static_cast<std::size_t>(start));
    std::uint8_t* dst = &image.bytes[static_cast<std::size_t>(start)];
    // Compared before copying, since afterwards the difference would be lost.
    const bool changed = std::memcmp(dst, bytes.data(), count) != 0;
    if (changed) std::memcpy(dst, bytes.data(), count);
    // `force` is for bytes the image already holds while the cells do not show them, as after
    // clearTexts(). Cells whose text stays the same are still not reported.
    if (!changed && !force) return written;

    // Bytes beyond the table's last address are stored but have no row to render.
    const int end = std::min(start + static_cast<int>(count), table.size());
    for (int a = start; a < end; ++a)
        if (renderAddress(image, table, a, visibleOnly, window))
            written.push_back(table.rows[static_cast<std::size_t>(a)].realrow);
    return written;
}

std::vector<int> GridTextModel::renderAll(const TDXAXRXMemoryMap& image, const WorkingTable& table) {
    std::vector<int> written;
    for (int a = 0; a < table.size(); ++a)
        if (renderAddress(image, table, a, false, {}))
            written.push_back(table.rows[static_cast<std::size_t>(a)].realrow);
    return written;
}

// Runs the unit changes first, then the position rows if they were adjusted. An address in both
// lists is reported once, because the second rendering finds the same text.
std::vector<int> GridTextModel::renderAdjustedRows(const TDXAXRXMemoryMap& image, const WorkingTable& table,
                                                   const DeviceFollowUp& followUp) {
    std::vector<int> written;
    for (const int a : followUp.unitChangedAddresses) {
        if (a >= table.size()) continue;
        const int r = table.rows[static_cast<std::size_t>(a)].realrow;
        // An empty cell has not been shown yet and stays empty.
        if (r < 1 || r >= rowCount() || texts_[static_cast<std::size_t>(r)].empty()) continue;
        if (renderAddress(image, table, a, false, {})) written.push_back(r);
    }
    if (!followUp.rowsAdjusted) return written;
    for (const int a : kMXPositionAddresses) {
        // The address list is fixed, so a shorter table may not reach all of it.
        if (a >= table.size()) continue;
        const int r = table.rows[static_cast<std::size_t>(a)].realrow;
        if (r < 1 || r >= rowCount() || texts_[static_cast<std::size_t>(r)].empty()) continue;
        if (renderAddress(image, table, a, false, {})) written.push_back(r);
    }
    return written;
}

}  // namespace korven
