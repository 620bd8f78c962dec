/*
 * Presents the store's rows to a Qt table view as a list of sequence numbers, reading the cell
 * contents from the store on demand. refresh() drops numbers the store has let go of, then tests
 * the rows it has not yet seen against the filter. Changing the filter empties the list and scans
 * everything still held again. Times are shown relative to the first row examined, which filtering
 * leaves unchanged and restart() resets.
 */
#include "BusLogModel.h"

#include "bus/trace/PacketDecoder.h"

#include <QBrush>
#include <QColor>

namespace korven::monitors {

// The conditions combine with AND. Rows without an ID carry -1, so they fail whenever an ID from 0
// up is selected.
bool BusLogFilter::passes(const BusLogRow& row) const {
    if (id && row.id != *id) return false;
    if (!instruction.empty() && row.instruction != instruction) return false;
    return !onlyFaults || row.fault;
}

BusLogModel::BusLogModel(const BusLogStore& store, QObject* parent) : QAbstractTableModel(parent), store_(store) {}

int BusLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

int BusLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BusLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"Time [s]", "Dir", "ID", "Instruction", "Summary", "Errors", "Round Trip [ms]", "Sent By"};
    return section >= 0 && section < ColumnCount ? QString(kTitles[section]) : QVariant();
}

QVariant BusLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    QVariant out;
    const int column = index.column();
    // The lookup runs under the store's lock, so the lambda must not call the store again. If the
    // row was overwritten since the last refresh, the lambda is not run and the cell stays blank.
    store_.with(sequenceOf(index.row()), [&](const BusLogRow& r) {
        if (role == Qt::ForegroundRole) {
            if (r.fault) out = QBrush(QColor(0xB0, 0x00, 0x00));
            return;
        }
        if (role != Qt::DisplayRole) return;
        switch (column) {
        case Time: {
            const std::uint64_t origin = originUs_.value_or(r.timeUs);
            // Taking the smaller value stops the unsigned subtraction wrapping for a row older
            // than the origin, which shows 0. With origin 2,000,000 and row time 2,500,000 the
            // cell reads 0.500000.
            const double t = static_cast<double>(r.timeUs - std::min(origin, r.timeUs)) / 1e6;
            out = QString::number(t, 'f', 6);
            break;
        }
        case Direction: out = r.outcomeOnly ? QString("!!") : QString::fromLatin1(trace::DirectionText(r.direction).data()); break;
        case Id: out = r.id < 0 ? QString() : QString::fromStdString(trace::IdText(static_cast<std::uint8_t>(r.id))); break;
        case Instruction: out = QString::fromStdString(r.instruction); break;
        case Summary: out = QString::fromStdString(r.summary); break;
        case Errors: out = QString::fromStdString(r.errors); break;
        case RoundTrip: out = r.roundTripUs < 0 ? QString() : QString::number(static_cast<double>(r.roundTripUs) / 1000.0, 'f', 3); break;
        case Origin: out = QString::fromStdString(r.origin); break;
        default: break;
        }
    });
    return out;
}

void BusLogModel::refresh() {
    const std::uint64_t first = store_.first();
    // visible_ is ascending, so expired rows form a prefix. With {3, 5, 9} and first 6, two
    // entries go, announced to Qt as the inclusive range 0 to 1.
    std::size_t gone = 0;
    while (gone < visible_.size() && visible_[gone] < first) ++gone;
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        visible_.erase(visible_.begin(), visible_.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    const std::uint64_t end = store_.end();
    const std::uint64_t from = std::max(seen_, first);
    if (from >= end) {
        seen_ = end;
        return;
    }
    std::vector<std::uint64_t> added;
    std::uint64_t n = from;
    for (const BusLogRow& r : store_.rows(from, end)) {
        // Set before the filter is applied, so a hidden row can still be time zero.
        if (!originUs_) originUs_ = r.timeUs;
        if (filter_.passes(r)) added.push_back(n);
        ++n;
    }
    seen_ = end;
    if (added.empty()) return;
    const int at = rowCount();
    beginInsertRows({}, at, at + static_cast<int>(added.size()) - 1);
    visible_.insert(visible_.end(), added.begin(), added.end());
    endInsertRows();
}

void BusLogModel::restart() {
    originUs_.reset();
    setFilter(filter_);
}

void BusLogModel::setFilter(const BusLogFilter& filter) {
    beginResetModel();
    filter_ = filter;
    visible_.clear();
    seen_ = store_.first();
    endResetModel();
    refresh();
}

}  // namespace korven::monitors
