/*
 * Serves the working table to the view as three columns, one model row per visible grid row.
 * Addresses, captions and colours come from the table, value texts from the GridTextModel that
 * setTable hands over. Texts changed directly in that GridTextModel stay unnoticed by the view
 * until valueRowsChanged is called; setValueText and clearValues change the texts and announce it
 * themselves. Grid rows count from 1 and model rows from 0, so each crossing goes through modelRow
 * or gridRow, or adds the 1 itself.
 */
#include "ControlTableModel.h"

#include "grid/rules/ItemTip.h"

#include <QApplication>

#include <algorithm>
#include <QPalette>

namespace korven::gui {

void ControlTableModel::setTable(const WorkingTable* table, GridTextModel* texts) {
    beginResetModel();
    table_ = table;
    // Falls back to the model's own none_, so texts_ is never null and texts() can be called
    // without a table.
    texts_ = table_ != nullptr && texts != nullptr ? texts : &none_;
    endResetModel();
}

// A joined cell's first row holds its span and the rows it covers hold 0. Row 5 with span 4 ends
// at 5 + 4 - 1 = 8; a covered row counts as 1 and ends at itself, and a row outside the table
// comes back unchanged.
int ControlTableModel::lastRowOfCell(int gridRow) const {
    if (table_ == nullptr || gridRow < 1 || gridRow >= static_cast<int>(table_->gridSpan.size())) return gridRow;
    return gridRow + std::max(1, static_cast<int>(table_->gridSpan[static_cast<std::size_t>(gridRow)])) - 1;
}

// Expects the rows in ascending order, as GridTextModel returns them. For rows 3 (span 2), 5 and
// 9, the first cell ends at 4, so 5 adjoins it and one signal covers 3 to 5; 9 gets its own.
void ControlTableModel::valueRowsChanged(const std::vector<int>& gridRows) {
    if (gridRows.empty()) return;
    // Each value cell is announced with every row it covers (the view repaints what a change names, and a
    // joined cell drawn from its first row alone comes out cut); neighbouring cells are announced together.
    std::size_t i = 0;
    while (i < gridRows.size()) {
        int last = lastRowOfCell(gridRows[i]);
        std::size_t j = i;
        while (j + 1 < gridRows.size() && gridRows[j + 1] <= last + 1) {
            ++j;
            last = std::max(last, lastRowOfCell(gridRows[j]));
        }
        // Here last is a grid row counted from 1, so rowCount() is itself the highest valid value.
        last = std::min(last, rowCount());
        emit dataChanged(index(modelRow(gridRows[i]), 2), index(modelRow(last), 2), {Qt::DisplayRole});
        i = j + 1;
    }
}

// The text is stored before the signal, because the view reads it back through data(). A row
// outside the table is not announced.
void ControlTableModel::setValueText(int gridRow, const std::string& text) {
    texts_->setText(gridRow, text);
    const int r = modelRow(gridRow);
    if (r >= 0 && r < rowCount())
        emit dataChanged(index(r, 2), index(modelRow(std::min(lastRowOfCell(gridRow), rowCount())), 2), {Qt::DisplayRole});
}

void ControlTableModel::clearValues() {
    texts_->clearTexts();
    if (rowCount() > 0) emit dataChanged(index(0, 2), index(rowCount() - 1, 2), {Qt::DisplayRole});
}

int ControlTableModel::addressOfRow(int row) const {
    return table_ != nullptr ? table_->addressOfGridRow(gridRow(row)) : -1;
}

// Cells have no children: a valid parent gives 0 rows, which keeps the model a flat table.
int ControlTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_ == nullptr) return 0;
    return table_->visibleRows();
}

int ControlTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QColor ControlTableModel::romColour() { return QApplication::palette().color(QPalette::Midlight); }
void ControlTableModel::setValuesStale(bool stale) {
    if (stale == stale_) return;
    stale_ = stale;
    // Only the colour is announced, since the texts stay as they are.
    if (rowCount() > 0) emit dataChanged(index(0, 2), index(rowCount() - 1, 2), {Qt::ForegroundRole});
}

QColor ControlTableModel::eepColour() { return QColor(192, 220, 192); }

QVariant ControlTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || table_ == nullptr) return {};
    const int a = addressOfRow(index.row());
    if (a < 0) return {};
    const TMemMapInfo& row = table_->rows[static_cast<std::size_t>(a)];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case 0: return QString::number(a);
                case 1: {
                    const auto cap = QString::fromUtf8(row.Caption.data(), static_cast<qsizetype>(row.Caption.size()));
                    // The cut is made after decoding, so it cannot split a UTF-8 sequence.
                    return cap.left(static_cast<qsizetype>(kCaptionChars));
                }
                default: {
                    const std::string& t = texts_->text(index.row() + 1);
                    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
                }
            }
        case Qt::ForegroundRole:
            if (index.column() == 2 && stale_) return QColor(150, 150, 150);
            return {};
        case Qt::ToolTipRole: {
            if (index.column() != 2) return {};
            // A row covered by a joined cell tells of the item the cell shows.
            int gr = gridRow(index.row());
            while (gr > 1 && table_->gridSpan[static_cast<std::size_t>(gr)] == 0) --gr;
            const int first = table_->addressOfGridRow(gr);
            if (first < 0) return {};
            return QString::fromStdString(ItemTip(table_->rows[static_cast<std::size_t>(first)]));
        }
        case Qt::TextAlignmentRole:
            if (index.column() == 2) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (index.column() != 2) return {};
            switch (row.ItemsDest) {
                case dsROM: return romColour();
                case dsEEP: return eepColour();
                // RAM items get no colour of their own and keep the view's normal background.
                case dsRAM: return {};
            }
            return {};
        default: return {};
    }
}

QVariant ControlTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        static const char* kHeaders[] = {"NO", "Item", "Value"};
        return section >= 0 && section < 3 ? QString(kHeaders[section]) : QString();
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags ControlTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // This flag lets the view open an editor on the value column; ControlTableGrid::edit may still
    // refuse through its permission callback.
    if (index.column() == 2) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace korven::gui
