#pragma once
// The value column of the control-table grid as data: one text per grid row, kept in step with the
// device image. The grid widget only draws these texts.

#include "catalogue/DeviceImage.h"
#include "catalogue/selection/Selection.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korven {

// The grid rows currently on screen: the first visible scrolling row and how many rows fit.
struct VisibleWindow {
    int firstRow = 1;
    int rowCount = 0;
};

class GridTextModel {
public:
    // Starts a new, empty value column for a working table.
    void reset(const WorkingTable& table);
    // Empties every value text (the image is cleared by the caller).
    void clearTexts();

    // Copies `bytes` into the image at `start` and renders the changed items. Nothing is rendered when no
    // byte changed and `force` is off. With `visibleOnly`, only rows of the window (less one above, plus
    // two below) are written. Returns the grid rows whose text changed, ascending.
    std::vector<int> storeAndShow(TDXAXRXMemoryMap& image, const WorkingTable& table,
                                  std::span<const std::uint8_t> bytes, int start, bool visibleOnly, bool force,
                                  VisibleWindow window);

    // Renders every item of a table from the image (used after a table change).
    std::vector<int> renderAll(const TDXAXRXMemoryMap& image, const WorkingTable& table);

    // The follow-up of the bytes just shown may have changed how rows read (the MX position rows of a
    // multi-turn servo are signed): the cells of those rows that show a text are rendered again.
    std::vector<int> renderAdjustedRows(const TDXAXRXMemoryMap& image, const WorkingTable& table,
                                        const DeviceFollowUp& followUp);

    // Puts a text into a value cell directly (an edit that is shown but not written).
    void setText(int gridRow, std::string text) {
        if (gridRow >= 0 && gridRow < rowCount()) texts_[static_cast<std::size_t>(gridRow)] = std::move(text);
    }
    const std::string& text(int gridRow) const { return texts_[static_cast<std::size_t>(gridRow)]; }
    int rowCount() const { return static_cast<int>(texts_.size()); }

private:
    bool renderAddress(const TDXAXRXMemoryMap& image, const WorkingTable& table, int address, bool visibleOnly,
                       VisibleWindow window);

    std::vector<std::string> texts_;  // index = grid row; row 0 is the header
};

}  // namespace korven
