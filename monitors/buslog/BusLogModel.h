#pragma once
// The bus log's table: the rows of a BusLogStore that pass the filters (ID, instruction, only faults), in
// order, taken in batches by refresh() so that the window's work does not grow with the packet rate.

#include "BusLogStore.h"

#include <QAbstractTableModel>

#include <deque>
#include <optional>
#include <string>

namespace korven::monitors {

struct BusLogFilter {
    std::optional<int> id;            // none: every ID
    std::string instruction;          // empty: every instruction
    bool onlyFaults = false;

    bool passes(const BusLogRow& row) const;
};

class BusLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Id, Instruction, Summary, Errors, RoundTrip, Origin, ColumnCount };

    explicit BusLogModel(const BusLogStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the rows appended since the last refresh and lets go of those the store no longer holds.
    void refresh();
    void setFilter(const BusLogFilter& filter);
    const BusLogFilter& filter() const { return filter_; }
    // The store's sequence number of a table row.
    std::uint64_t sequenceOf(int row) const { return visible_[static_cast<std::size_t>(row)]; }
    // Starts again from the store's first row, timing from it.
    void restart();

private:
    const BusLogStore& store_;
    BusLogFilter filter_;
    std::deque<std::uint64_t> visible_;
    std::uint64_t seen_ = 0;  // store rows up to here have been looked at
    std::optional<std::uint64_t> originUs_;
};

}  // namespace korven::monitors
