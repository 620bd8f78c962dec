#pragma once
// The control-table grid's data: address, caption and value text of every visible row of the working
// table, and the value cell's colour by storage class. It draws what GridTextModel holds.

#include "grid/rules/GridTextModel.h"
#include "catalogue/selection/Selection.h"

#include <QAbstractTableModel>
#include <QColor>

namespace korven::gui {

class ControlTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Rebuilds the rows for a working table and the value texts kept for it (one reset of the model); both
    // belong to the caller and outlive the next call.
    void setTable(const WorkingTable* table, GridTextModel* texts);
    const WorkingTable* table() const { return table_; }
    GridTextModel& texts() { return *texts_; }
    const GridTextModel& texts() const { return *texts_; }
    // Tells the view that these grid rows (1-based) have new value texts.
    void valueRowsChanged(const std::vector<int>& gridRows);
    // Shows a text in one value cell (grid row, 1-based).
    void setValueText(int gridRow, const std::string& text);
    // Empties every value text.
    void clearValues();
    // Value texts that are a device's last known values, not live ones, are drawn grey.
    void setValuesStale(bool stale);
    bool valuesStale() const { return stale_; }

    // Grid row (1-based, as the table's realrow) <-> model row.
    static int modelRow(int gridRow) { return gridRow - 1; }
    static int gridRow(int modelRow) { return modelRow + 1; }
    // Address shown in a model row; -1 when none.
    int addressOfRow(int modelRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Colours of the value cells.
    static QColor romColour();
    static QColor eepColour();

private:
    // The last grid row a value cell starting at `gridRow` covers.
    int lastRowOfCell(int gridRow) const;

    const WorkingTable* table_ = nullptr;
    GridTextModel none_;  // the texts of no table
    GridTextModel* texts_ = &none_;
    bool editable_ = true;
    bool stale_ = false;
};

}  // namespace korven::gui
