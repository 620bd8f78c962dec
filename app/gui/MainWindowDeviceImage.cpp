// The selected device's catalogue state: model choice, control-table selection, the device image shown in
// the grid and what a read of the device changes in the window.
#include "MainWindow.h"

#include "ServoActions.h"
#include "catalogue/ModelTable.h"
#include "monitors/MonitorWindow.h"

#include <span>

namespace korven::gui {
namespace {

QColor vclLime() { return QColor(0, 255, 0); }

}  // namespace

void TForm1::FillModelChoiceList() {
    SpTBXPopupMenu2->clear();
    // Qualified because the member of the same name hides the free function.
    for (const std::string& name : korven::FillModelChoiceList(VARNEL_VER)) {
        QAction* a = SpTBXPopupMenu2->addAction(QString::fromStdString(name));
        connect(a, &QAction::triggered, this, [this, n = a->text()] { chooseModelByName(n); });
    }
}

QStringList TForm1::modelChoiceNames() const {
    QStringList names;
    for (const QAction* a : SpTBXPopupMenu2->actions()) names << a->text();
    return names;
}

void TForm1::chooseModelByName(const QString& name) {
    const int model = FindModelByName(name.toStdString());
    if (model >= 0) SelectControlTable(static_cast<std::uint16_t>(model));
}

// The session gets the current generation and 3M flag before the table is chosen, so that the
// choice is made with them. The grid is rebuilt last, on the session's new table and texts.
void TForm1::SelectControlTable(std::uint16_t model) {
    session_.setGeneration(VARNEL_VER);
    session_.setOver3m(OVER3M);
    session_.selectControlTable(model);
    updateMonitors();
    SG->rebuild(&session_.table(), &session_.texts());
}

// monitors_[i] belongs to kMonitorOrder[i], so both arrays must keep the same order. Windows that
// don't match the selected table are updated too, with false.
void TForm1::updateMonitors() {
    const bool port = comactive();
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        if (monitors_[i] == nullptr) continue;
        bool en = false;
        const TableSelection& selection = MemMapInfo().selection;
        if (selection.monitor == kMonitorOrder[i]) {
            en = selection.show == MonitorShow::Always || (selection.show == MonitorShow::WhilePortOpen && port);
        }
        monitors_[i]->update(this, en);
    }
}

void TForm1::ClearDeviceImage() {
    // Makes auto-update reads begun before the clear fail the epoch check in applyLiveData() and
    // applyFinalData(), so they can't refill the emptied image.
    deviceEpoch_.advance();
    session_.clear();
    SG->tableModel().clearValues();
    CanEditCnt = 0;
    CancelCnt = 0;
    // The greying depends on whether the session holds a device, which has just changed.
    showAnswerState();
}

void TForm1::ApplyDeviceData(int id, const std::uint8_t* bytes, int start, int count, std::uint16_t status,
                             bool visibleOnly, bool force) {
    // The window's own read or write: what an auto update read before it is older.
    deviceEpoch_.advance();
    // Comes before the bytes are taken: they may move the window to another ID or rate, and the
    // answer belongs to the rate it was received at.
    deviceAnswered(id);
    takeDeviceBytes(bytes, start, count, status, visibleOnly, force);
}

void TForm1::applyLiveData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status,
                           std::uint64_t epoch) {
    // Leaves before deviceAnswered(), so an outdated read does not count as an answer either.
    if (epoch != deviceEpoch_.now()) return;
    DoEdit = true;
    deviceAnswered(id);
    takeDeviceBytes(bytes.data(), 0, static_cast<int>(bytes.size()), status, true, false);
    emit autoUpdateDataShown();
}

void TForm1::applyFinalData(std::uint8_t, std::span<const std::uint8_t> bytes, std::uint16_t status,
                            std::uint64_t epoch) {
    // Bytes older than the window's own last change (a write, a new target) are not the device's any more.
    if (epoch != deviceEpoch_.now()) return;
    // Takes the bytes with visibleOnly false, unlike applyLiveData(), and neither records an
    // answer nor emits autoUpdateDataShown().
    takeDeviceBytes(bytes.data(), 0, static_cast<int>(bytes.size()), status, false, false);
}

void TForm1::takeDeviceBytes(const std::uint8_t* bytes, int start, int count, std::uint16_t status,
                             bool visibleOnly, bool force) {
    SetCommIndicator("OK", vclLime());
    ShowDeviceStatus(status);
    // Kept from before applyFollowUp(), which may change both. If the box goes from ID 1 to ID 5
    // at an unchanged rate, the list row of ID 1 at that rate is moved to ID 5.
    const int fromId = SetIDComboBox->value();
    const std::uint32_t fromRate = COMUserBaudrate;
    // A negative count becomes an empty span; cast directly, -1 would turn into a huge size.
    const std::span<const std::uint8_t> taken(bytes, count > 0 ? static_cast<std::size_t>(count) : 0);
    const ops::DeviceSession::Taken t = session_.take(taken, start, visibleOnly, force, SG->visibleWindow());
    SG->tableModel().valueRowsChanged(t.shownRows);
    SG->tableModel().valueRowsChanged(t.adjustedRows);
    applyFollowUp(t.followUp);
    if (SetIDComboBox->value() != fromId || COMUserBaudrate != fromRate)
        followListedDevice(fromId, fromRate, SetIDComboBox->value(), COMUserBaudrate);
    // Runs last, when the image, the ID box, the rate and the list already agree with the new
    // bytes.
    if (servoActions) servoActions->deviceDataApplied();
}

void TForm1::applyFollowUp(const DeviceFollowUp& f) {
    if (f.targetId) {
        // Without the block, setValue() would emit valueChanged just as a user's own change of the
        // ID does.
        const QSignalBlocker block(SetIDComboBox);
        SetIDComboBox->setValue(*f.targetId);
    }
    if (f.rate) changecombaud(*f.rate);
}

}  // namespace korven::gui
