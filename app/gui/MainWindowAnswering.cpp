// The device list's rows as they follow their devices, its keys, and the "not answering" state of the
// device the window reads.
#include "MainWindow.h"

#include "catalogue/ModelTable.h"

#include <QFont>
#include <QTreeWidgetItem>

namespace korven::gui {

std::vector<DeviceListRow> TForm1::deviceListRows() const {
    std::vector<DeviceListRow> rows;
    for (int i = 0; i < DeviceListColumnListBox->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = DeviceListColumnListBox->topLevelItem(i);
        // Columns 0, 1 and 2 hold ID, model and rate, the same order in which followListedDevice()
        // writes them back.
        rows.push_back({it->text(0).toStdString(), it->text(1).toStdString(), it->text(2).toStdString()});
    }
    return rows;
}

// Rebuilds the whole list from the rows that DeviceListFollow() returns, since the move may change
// more than one row; m.moved is the device's index in the new rows, and a negative one leaves the
// list as it is.
void TForm1::followListedDevice(int fromId, std::uint32_t fromRate, int toId, std::uint32_t toRate) {
    const DeviceListMove m = DeviceListFollow(deviceListRows(), fromId, fromRate, toId, toRate);
    if (m.moved < 0) return;
    // Clearing the list and setting the current item would otherwise emit selection signals,
    // although the user chose nothing.
    const QSignalBlocker block(DeviceListColumnListBox);
    DeviceListColumnListBox->clear();
    for (const DeviceListRow& row : m.rows) {
        auto* item = new QTreeWidgetItem(DeviceListColumnListBox);
        item->setText(0, QString::fromStdString(row.id));
        item->setText(1, QString::fromStdString(row.model));
        item->setText(2, QString::fromStdString(row.rate));
    }
    DeviceListColumnListBox->setCurrentItem(DeviceListColumnListBox->topLevelItem(m.moved));
    // The new items carry default fonts and colours, so the mark of a silent device has to be put
    // on again.
    showAnswerState();
}

// True means the key was handled, even when the selection stays put. With three rows and the last
// one current, Down clamps 3 to 2, equal to the current index, so no click follows and the device
// is not selected again.
bool TForm1::DeviceListKey(int key) {
    QTreeWidget* list = DeviceListColumnListBox;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        DeviceListColumnListBoxClick();
        return true;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    const int n = list->topLevelItemCount();
    // Also keeps std::clamp from getting an upper bound of -1 below its lower bound of 0.
    if (n == 0) return true;
    const int at = list->currentItem() != nullptr ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    // With no current row, Up and Down both start at the first one.
    const int to = at < 0 ? 0 : std::clamp(at + (key == Qt::Key_Down ? 1 : -1), 0, n - 1);
    if (to == at) return true;
    list->setCurrentItem(list->topLevelItem(to));
    DeviceListColumnListBoxClick();
    return true;
}

// Uses the current rate, so call it before anything that may change COMUserBaudrate.
void TForm1::deviceAnswered(int id) {
    if (answers_.answered(id, COMUserBaudrate)) showAnswerState();
}

void TForm1::autoUpdateReadFailed(std::uint8_t id, std::uint16_t status, int failures, bool gaveUp,
                                  std::uint64_t epoch) {
    ShowDeviceStatus(status);
    // A read made before the window moved the device failed where the device no longer is.
    if (epoch != deviceEpoch_.now()) return;
    // The name comes from the device's list row if it has one, else from the model word of the
    // device the session holds, else it stays empty.
    std::string model;
    const std::vector<DeviceListRow> rows = deviceListRows();
    if (const int r = DeviceListRowOf(rows, id, COMUserBaudrate); r >= 0)
        model = rows[static_cast<std::size_t>(r)].model;
    else if (session_.holdsDevice())
        model = std::string(LookupModelName(session_.modelWord()));
    if (answers_.failed({id, COMUserBaudrate, model}, failures, gaveUp, ops::AnswerWatch::Clock::now()))
        showAnswerState();
}

// Recomputes every mark from answers_, the ID box, the rate and the list, so it can be called
// after a change to any of them. The grid is greyed only if the silent device is the one at the
// current ID and rate and the session holds a device.
void TForm1::showAnswerState() {
    if (NotAnsweringLabel == nullptr) return;
    const auto& silent = answers_.silentDevice();
    const QString text = QString::fromStdString(answers_.longText());
    NotAnsweringLabel->setText(QString::fromStdString(answers_.text()));
    NotAnsweringLabel->setToolTip(text);
    NotAnsweringLabel->setVisible(silent.has_value());
    // The values the grid shows are the silent device's last ones: greyed, not live.
    SG->tableModel().setValuesStale(silent && session_.holdsDevice() && silent->id == SetIDComboBox->value() &&
                                    silent->rate == COMUserBaudrate);
    const std::vector<DeviceListRow> rows = deviceListRows();
    // Stays -1 when no device is silent or its row is not listed; the loop then matches no row and
    // only removes marks.
    const int marked = silent ? DeviceListRowOf(rows, silent->id, silent->rate) : -1;
    for (int i = 0; i < DeviceListColumnListBox->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = DeviceListColumnListBox->topLevelItem(i);
        const bool mark = i == marked;
        for (int c = 0; c < 3; ++c) {
            // Unmarked rows are reset as well, so an earlier mark goes without anyone remembering
            // which row had it.
            it->setForeground(c, mark ? QBrush(QColor(192, 0, 0)) : QBrush());
            QFont f = it->font(c);
            f.setItalic(mark);
            it->setFont(c, f);
            it->setToolTip(c, mark ? text : QString());
        }
    }
}

}  // namespace korven::gui
