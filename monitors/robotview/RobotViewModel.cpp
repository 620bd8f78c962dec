/*
 * Feeds a table view from a stored copy of the last row list. setRows() takes each new list and
 * decides how much the view must redraw: everything when the devices or their order changed,
 * otherwise just the block of changed cells. The view then asks data() for texts, tips, colours
 * and alignment, all read from that copy, so rows_ must already hold the new list when dataChanged
 * goes out.
 */
#include "RobotViewModel.h"

#include <QFont>

namespace korven::monitors {

namespace {

// Words on the left, numbers on the right.
bool LeftAligned(std::size_t c) {
    using F = ops::DashboardField;
    return c == ops::ColumnOf(ops::RobotViewColumn::Joint) || c == ops::ColumnOf(ops::RobotViewColumn::Model) ||
           c == ops::ColumnOf(F::Mode) || c == ops::ColumnOf(F::Torque) || c == ops::ColumnOf(F::HardwareError);
}

}  // namespace

// Tones without a colour here give an invalid QColor, which data() turns into an empty value so
// that the view keeps its own background.
QColor RobotViewModel::background(ops::CellTone tone) {
    switch (tone) {
    case ops::CellTone::Warm: return QColor(255, 226, 160);
    case ops::CellTone::Alarm: return QColor(240, 120, 120);
    default: return {};
    }
}

QColor RobotViewModel::foreground(ops::CellTone tone) {
    switch (tone) {
    case ops::CellTone::Stale: return QColor(140, 140, 140);
    case ops::CellTone::Alarm: return QColor(0, 0, 0);
    default: return {};
    }
}

// Compares the devices by ID, position by position. A reset drops the view's selection, so it is
// kept for a change of devices; a plain refresh leaves the chosen rows chosen.
void RobotViewModel::setRows(const std::vector<ops::RobotViewRow>& rows) {
    bool same = rows.size() == rows_.size();
    for (std::size_t r = 0; same && r < rows.size(); ++r) same = rows[r].id == rows_[r].id;
    if (!same) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    // Grows one rectangle around the changed cells. Changes at row 2, column 5 and row 4, column 1
    // give rows 2 to 4 and columns 1 to 5; -1 in first means nothing changed and no signal is
    // sent.
    int first = -1, last = -1, left = -1, right = -1;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < ops::kRobotViewColumns; ++c) {
            if (rows[r].texts[c] == rows_[r].texts[c] && rows[r].tones[c] == rows_[r].tones[c] &&
                rows[r].tips[c] == rows_[r].tips[c])
                continue;
            const int ri = static_cast<int>(r), ci = static_cast<int>(c);
            if (first < 0) first = ri;
            last = ri;
            left = left < 0 ? ci : std::min(left, ci);
            right = std::max(right, ci);
        }
    // Copied even when no cell changed, because users of rows() also read fields not compared
    // above, such as addresses and rebootable.
    rows_ = rows;
    if (first >= 0) emit dataChanged(index(first, left), index(last, right));
}

int RobotViewModel::rowCount(const QModelIndex& parent) const {
    // Qt's rule for flat tables: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RobotViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ops::kRobotViewColumns);
}

QVariant RobotViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const ops::RobotViewRow& row = rows_[static_cast<std::size_t>(index.row())];
    const auto c = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(row.texts[c]);
    case Qt::ToolTipRole:
        return row.tips[c].empty() ? QVariant() : QVariant(QString::fromStdString(row.tips[c]));
    case Qt::BackgroundRole: {
        const QColor colour = background(row.tones[c]);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor colour = foreground(row.tones[c]);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (LeftAligned(c) ? Qt::AlignLeft : Qt::AlignRight));
    default: return {};
    }
}

QVariant RobotViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(ops::kRobotViewColumns) ||
        (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    // Captions line up with their values.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (LeftAligned(static_cast<std::size_t>(section))
                                                           ? Qt::AlignLeft
                                                           : Qt::AlignRight));
    // A string_view need not end in a null character, so its size is passed along.
    const std::string_view caption = ops::RobotViewCaption(static_cast<std::size_t>(section));
    return QString::fromUtf8(caption.data(), static_cast<int>(caption.size()));
}

}  // namespace korven::monitors
