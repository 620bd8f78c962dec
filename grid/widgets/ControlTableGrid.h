#pragma once
// The control-table grid `SG`: columns "NO", "Item", "Value" (35, 170, 128 px), rows of 20 px, the value
// cells of a multi-byte item joined.

#include "ControlTableModel.h"

#include <QTableView>

#include <functional>
#include <vector>

namespace korven::gui {

class ControlTableGrid : public QTableView {
    Q_OBJECT
public:
    explicit ControlTableGrid(QWidget* parent = nullptr);

    ControlTableModel& tableModel() { return model_; }
    using QTableView::edit;  // edit(index): opens the editor of a cell, as a double click would

    // Rebuilds rows, joins and column widths for a working table and its value texts; the view repaints once.
    void rebuild(const WorkingTable* table, GridTextModel* texts);
    // The first visible scrolling row (1-based grid row) and how many rows fit.
    VisibleWindow visibleWindow() const;
    // The grid rows (1-based) of the selected cells (of the current cell when none is), ascending, each once; a joined
    // item counts by its first row.
    std::vector<int> selectedGridRows() const;
    // Asked before an editor opens: (grid row, column) -> may edit.
    void setEditPermission(std::function<bool(int, int)> permission) { permission_ = std::move(permission); }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ControlTableModel model_;
    std::function<bool(int, int)> permission_;
};

}  // namespace korven::gui
