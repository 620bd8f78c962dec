#pragma once
// The rows of the "Robot View" table as a Qt model: the cells' texts, the grid's whole texts as tips, and
// the tones as colours (amber: close to a limit, red: beyond it or a hardware error, grey: not answering).
// A refresh of the same devices changes only the cells whose text or tone changed.

#include "ops/watch/RobotViewTable.h"

#include <QAbstractTableModel>
#include <QColor>

#include <vector>

namespace korven::monitors {

class RobotViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    static QColor background(ops::CellTone tone);
    static QColor foreground(ops::CellTone tone);

    void setRows(const std::vector<ops::RobotViewRow>& rows);
    const std::vector<ops::RobotViewRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<ops::RobotViewRow> rows_;
};

}  // namespace korven::monitors
