#include "ControlTableGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace korven::gui {

ControlTableGrid::ControlTableGrid(QWidget* parent) : QTableView(parent) {
    setModel(&model_);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setStretchLastSection(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::ExtendedSelection);  // several rows may be chosen for a plot
    setShowGrid(true);
    setWordWrap(false);
    setColumnWidth(0, 35);
    setColumnWidth(1, 170);
    setColumnWidth(2, 128);
}

void ControlTableGrid::rebuild(const WorkingTable* table, GridTextModel* texts) {
    setUpdatesEnabled(false);
    clearSpans();
    model_.setTable(table, texts);
    if (table != nullptr) {
        for (int r = 1; r <= table->visibleRows(); ++r) {
            const int span = table->gridSpan[static_cast<std::size_t>(r)];
            if (span > 1) setSpan(ControlTableModel::modelRow(r), 2, span, 1);
        }
    }
    setColumnWidth(0, 35);
    setColumnWidth(1, 170);
    setColumnWidth(2, 128);
    setUpdatesEnabled(true);
}

// The permission is asked only when an editor would open now: not for a trigger this grid does not edit on
// (moving the current cell, a plain press) and not for the first click on a selected cell, which the view
// turns into an edit of its own once the double-click time has passed.
bool ControlTableGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opensNow = index.isValid() && state() != EditingState && indexWidget(index) == nullptr &&
                          (trigger == AllEditTriggers ||
                           (trigger != SelectedClicked && (editTriggers() & trigger) != 0));
    if (opensNow && permission_ && !permission_(ControlTableModel::gridRow(index.row()), index.column()))
        return false;
    return QTableView::edit(index, trigger, event);
}

// A click lands on the value cell of the row under the mouse: the first row of a joined item, at least row 1.
void ControlTableGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid()) return;
    int row = hit.row();
    const WorkingTable* t = model_.table();
    if (t != nullptr)
        while (row > 0 && t->gridSpan[static_cast<std::size_t>(ControlTableModel::gridRow(row))] == 0) --row;
    // A click with Ctrl or Shift, or the right button, keeps the rows chosen so far.
    const bool keep = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0 ||
                      event->button() == Qt::RightButton;
    if (keep) selectionModel()->setCurrentIndex(model_.index(row, 2), QItemSelectionModel::NoUpdate);
    else setCurrentIndex(model_.index(row, 2));
    setFocus();
}

std::vector<int> ControlTableGrid::selectedGridRows() const {
    const WorkingTable* t = model_.table();
    std::vector<int> rows;
    QModelIndexList picked = selectionModel()->selectedIndexes();
    if (picked.isEmpty() && currentIndex().isValid()) picked.append(currentIndex());
    for (const QModelIndex& i : picked) {
        int row = i.row();
        if (t != nullptr)
            while (row > 0 && t->gridSpan[static_cast<std::size_t>(ControlTableModel::gridRow(row))] == 0) --row;
        rows.push_back(ControlTableModel::gridRow(row));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The Down arrow on a joined item moves to the first row after it.
void ControlTableGrid::keyPressEvent(QKeyEvent* event) {
    const WorkingTable* t = model_.table();
    if (event->key() == Qt::Key_Down && t != nullptr && currentIndex().isValid()) {
        const int gridRow = ControlTableModel::gridRow(currentIndex().row());
        const int span = t->gridSpan[static_cast<std::size_t>(gridRow)];
        if (span > 1) {
            const int next = currentIndex().row() + span;
            if (next < model_.rowCount()) setCurrentIndex(model_.index(next, currentIndex().column()));
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

VisibleWindow ControlTableGrid::visibleWindow() const {
    const int first = rowAt(0);
    const int rows = viewport()->height() / 20 + 1;
    return {ControlTableModel::gridRow(first < 0 ? 0 : first), rows};
}

}  // namespace korven::gui
