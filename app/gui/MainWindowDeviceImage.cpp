// The selected device's catalogue state: model choice, control-table selection, the device image shown in
// the grid and what a read of the device changes in the window.
#include "MainWindow.h"

#include "ServoActions.h"
#include "catalogue/ModelTable.h"
#include "monitors/MonitorWindow.h"

#include <span>

namespace korven::gui {
namespace {

// Keeps the control table, the monitors, the grid and the stored bytes of the device in step. A
// model chosen from the menu ends in SelectControlTable, which replaces MemMapInfo and rebuilds
// the grid on it. ApplyDeviceData puts bytes read from the device into DXMemoryMap by way of that
// table, and then carries out what they mean for the window's own controls.
QColor vclLime() { return QColor(0, 255, 0); }

}  // namespace

void TForm1::FillModelChoiceList() {
    SpTBXPopupMenu2->clear();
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
    // A negative result leaves the current table in place. Without the check the cast would turn
    // -1 into model 65535.
    if (model >= 0) SelectControlTable(static_cast<std::uint16_t>(model));
}

void TForm1::SelectControlTable(std::uint16_t model) {
    DXDeviceType = model;
    MemMapInfo = korven::SelectControlTable(VARNEL_VER, model, OVER3M);
    DXTableSize = MemMapInfo.size();
    updateMonitors();
    // The grid is handed the address of the member, so MemMapInfo must already hold the new table
    // here.
    SG->rebuild(&MemMapInfo);
    // The new rows show what the image holds, once something of the device has been read.
    if (imageHoldsDevice_ && MemMapInfo.size() > 0) SG->tableModel().texts().renderAll(DXMemoryMap, MemMapInfo);
}

void TForm1::updateMonitors() {
    const bool port = comactive();
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        if (monitors_[i] == nullptr) continue;
        bool en = false;
        // A monitor whose place in kMonitorOrder does not match the table's selection is updated
        // with false, which is how a change of table turns the previous one off.
        if (MemMapInfo.selection.monitor == kMonitorOrder[i]) {
            en = MemMapInfo.selection.show == MonitorShow::Always ||
                 (MemMapInfo.selection.show == MonitorShow::WhilePortOpen && port);
        }
        monitors_[i]->update(this, en);
    }
}

void TForm1::ClearDeviceImage() {
    DXMemoryMap.clear();
    // With the flag down, a later SelectControlTable does not render the emptied image as if it
    // were device values.
    imageHoldsDevice_ = false;
    SG->tableModel().clearValues();
    CanEditCnt = 0;
    CancelCnt = 0;
}

void TForm1::ApplyDeviceData(int /*id*/, const std::uint8_t* bytes, int start, int count, std::uint16_t status,
                             bool visibleOnly, bool force) {
    SetCommIndicator("OK", vclLime());
    ShowDeviceStatus(status);
    // A read without bytes still refreshes the indicator and the status. The test also keeps a
    // negative count from becoming a huge span length in the cast.
    if (count > 0 && start >= 0) {
        imageHoldsDevice_ = true;
        const auto rows = SG->tableModel().texts().storeAndShow(
            DXMemoryMap, MemMapInfo, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count)), start,
            visibleOnly, force, SG->visibleWindow());
        SG->tableModel().valueRowsChanged(rows);
    }
    // This works on DXMemoryMap, so it has to come after the new bytes are stored.
    const DeviceFollowUp f = FollowDevice(VARNEL_VER, MemMapInfo, DXMemoryMap, start, count, FactoryDefault);
    // Rows the follow-up switched (signed multi-turn positions) are rendered again with their new form.
    SG->tableModel().valueRowsChanged(SG->tableModel().texts().renderAdjustedRows(DXMemoryMap, MemMapInfo, f));
    applyFollowUp(f);
    if (servoActions) servoActions->deviceDataApplied();
}

void TForm1::applyFollowUp(const DeviceFollowUp& f) {
    if (f.targetId) {
        // The value comes from the device, so the ID box must not report it as a change made by
        // the user.
        const QSignalBlocker block(SetIDComboBox);
        SetIDComboBox->setValue(*f.targetId);
    }
    if (f.rate) changecombaud(*f.rate);
    if (f.ctrlMode) DXCtrlMode = *f.ctrlMode;
}

}  // namespace korven::gui
