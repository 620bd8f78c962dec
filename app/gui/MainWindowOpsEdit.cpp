// Editing a value cell: permission, the editor per edit type, the bus lock held for the edit, the write of
// the item through the device session (the window's answers to its questions); and the wiring of the grid's
// editing.
#include "app/widgets/Dialogs.h"
#include "bus/trace/TraceOrigin.h"
#include "MainWindow.h"
#include "GridEditing.h"
#include "ServoActions.h"
#include "TargetDevice.h"

#include "catalogue/EditLists.h"
#include "catalogue/servo/ServoFacts.h"
#include "grid/rules/EditRules.h"
#include "grid/rules/ValueText.h"
#include "ops/device/ItemWrite.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>

namespace korven::gui {
namespace {

QColor yellow() { return QColor(255, 255, 0); }

// The window's port as the device session moves it: through the window's rate change.
class WindowPort final : public ops::DevicePort {
public:
    explicit WindowPort(TForm1& w) : w_(w) {}
    const BusEntries& bus() const override { return w_.busEntries(); }
    VarnelHandle handle() const override { return w_.devid; }
    int generation() const override { return w_.VARNEL_VER; }
    std::uint32_t rate() const override { return w_.COMUserBaudrate; }
    bool setRate(std::uint32_t rate) override { return w_.changecombaud(rate); }

private:
    TForm1& w_;
};

// A cell edit's write as the window runs it: the user is asked, the lamps and the indicator show each
// exchange, and the bytes enter the image through ApplyDeviceData.
class WindowItemWrite final : public ops::ItemWriteHost {
public:
    explicit WindowItemWrite(TForm1& w) : w_(w) {}

    // The grid's way: the nearest allowed value is written, with a short beep for each correction.
    bool writeNearest(int beeps, const std::string&) override {
        for (int i = 0; i < beeps; ++i) Beep(DialogKind::Custom);
        return true;
    }
    // A servo's EEPROM item with torque left on: explained, and torque switched off when the user agrees.
    bool switchTorqueOff(const TMemMapInfo& row, const ServoItem&) override {
        const QString caption = QString::fromStdString(row.Item != nullptr ? row.Item->caption : std::string(row.Caption));
        return AskYesNo(&w_,
                        caption + " is in the EEPROM area, which the device locks while torque is on: it would "
                                  "refuse the value.\n\nSwitch torque off and write the value?",
                        Consequence{TargetDeviceName(w_) + ": torque goes off first, so the joint goes limp and no "
                                                           "longer holds its position or its load."}) == dbYes;
    }
    // The user may mean it: both devices would take this write and every later one.
    bool writeOverOccupant(const std::string& occupied) override {
        return ConfirmOkCancel(&w_,
                               QString::fromStdString(occupied) +
                                   ".\nBoth devices would take this write and every later one.\nWrite anyway?",
                               Consequence{TargetDeviceName(w_) + " moves there; its joint stays as it is."}) == dbOK;
    }
    // The port cannot look at the new rate: the write goes as it always did.
    bool writeUnlooked(std::uint32_t) override { return true; }

    void sending() override { w_.SetCommIndicator("Sending", yellow()); }
    void showStatus(std::uint16_t status) override { w_.ShowDeviceStatus(status); }
    void writeRefused() override { Beep(DialogKind::Error); }
    void pause(std::chrono::milliseconds ms) override { w_.blockingSleep(static_cast<int>(ms.count())); }
    void takeIn(ops::DeviceSession&, int id, std::span<const std::uint8_t> bytes, int start, std::uint16_t status,
                bool) override {
        w_.ApplyDeviceData(id, bytes.data(), start, static_cast<int>(bytes.size()), status, true, false);
    }

private:
    TForm1& w_;
};

}  // namespace

bool TForm1::SGCanEditCell(int gridRow, int column) {
    if (column != 2 || gridRow < 1) return false;
    const int a = MemMapInfo().addressOfGridRow(gridRow);
    if (!comactive() || a < 0 || MMThreadScan || MemMapInfo().rows[static_cast<std::size_t>(a)].ItemsDest == dsROM)
        return false;
    if (!DoEdit && SG->tableModel().texts().text(gridRow).empty() && CanEditCnt == 0 && CancelCnt == 0) {
        if (ConfirmOkCancel(this, "It unread.\nWould you like to edit?") == dbOK) {
            CanEditCnt += 1;
            CancelCnt = 0;
            DoEdit = true;
            Timer2->stop();
        } else {
            CancelCnt += 1;
            CanEditCnt = 0;
            DoEdit = false;
            Timer2->start();
        }
    }
    return DoEdit;
}

void TForm1::Timer2Timer() {
    Timer2->stop();
    CancelCnt = 0;
}

void TForm1::SGGetEditorType(int gridRow) {
    if (!editLockHeld_) {
        busLock_.lock();
        editLockHeld_ = true;
    }
    TargetAdr = MemMapInfo().addressOfGridRow(gridRow);
}

QString TForm1::SGGetEditText(int gridRow) {
    const std::string& cell = SG->tableModel().texts().text(gridRow);
    return QString::fromStdString(EditStartText(cell));
}

// Ends the edit's hold of the bus lock, once. A port close may already have dropped it; then nothing of what
// this thread holds otherwise is released.
void TForm1::SGEditCancelled() {
    if (editLockHeld_) {
        editLockHeld_ = false;
        if (busLock_.heldByCurrentThread()) busLock_.unlock();
    }
}

void TForm1::SGEditCellDone(int gridRow, const QString& text) {
    const trace::TraceOriginScope origin("edit");  // for the packet trace
    // The write holds the bus lock from the edit on: no auto-update read comes between the edit and the
    // write, nor while the port moves to look for another device or to follow this one.
    BusLockHold hold(busLock_);
    SGEditCancelled();  // releases the edit's hold of the bus lock, once
    if (TargetAdr < 0 || MemMapInfo().rows.empty() || TargetAdr >= DXTableSize()) return;
    const TMemMapInfo& row = MemMapInfo().rows[static_cast<std::size_t>(TargetAdr)];
    if (row.realrow < 1 || row.realrow != gridRow) return;

    WindowPort port(*this);
    WindowItemWrite host(*this);
    const std::string typed = text.toStdString();
    const bool active = comactive();
    const ops::ItemWriteOutcome o = ops::WriteItem(
        session_, port, host,
        {.id = SetIDComboBox->value(), .address = TargetAdr, .text = typed, .send = active, .confirm = false});
    using Result = ops::ItemWriteResult;
    switch (o.result) {
        case Result::NotAnItem:
        case Result::ReadOnly:
        case Result::OutOfRange: return;
        case Result::Unparsable:
            Beep(DialogKind::Custom);
            restoreFromImage(gridRow, false);  // what the image holds, without the engineering suffix
            break;
        case Result::NotSent: restoreCellText(gridRow, typed); break;  // nothing written: the typed text stays
        case Result::TorqueOffFailed:
            ShowError(this, "Cannot switch torque off: nothing was written.");
            restoreFromImage(gridRow, true);
            break;
        case Result::TorqueOn: restoreFromImage(gridRow, true); break;  // nothing written: what the device holds
        case Result::Occupied:
        case Result::CannotLook:
        case Result::PortLost: restoreFromImage(gridRow, false); break;
        case Result::Written:
        case Result::NotFollowed:
        case Result::NotConfirmed:
        case Result::ReadBackDiffers: SG->viewport()->update(); break;
        case Result::Failed:
            if (o.readBack) SG->viewport()->update();
            break;
    }
    SG->setFocus();
}

// The value cell shows what the image holds for its item (hexadecimal with two digits a byte).
void TForm1::restoreFromImage(int gridRow, bool engineeringSuffix) {
    const int a = MemMapInfo().addressOfGridRow(gridRow);
    if (a < 0) return;
    const TMemMapInfo& row = MemMapInfo().rows[static_cast<std::size_t>(a)];
    const int width = MemMapInfo().gridSpan[static_cast<std::size_t>(gridRow)];
    const auto at = static_cast<std::size_t>(a);
    const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(width), TDXAXRXMemoryMap::kSize - at);
    const std::span<const std::uint8_t> held(&DXMemoryMap().bytes[at], w);
    restoreCellText(gridRow, engineeringSuffix ? ValueText(row, held)
                                               : ValueText(row, held, {.engineeringSuffix = false, .hexDigits = 2 * width}));
}

void TForm1::restoreCellText(int gridRow, const std::string& text) {
    SG->tableModel().setValueText(gridRow, text);
}

void TForm1::connectEditing() {
    editing_ = std::make_unique<GridEditing>(*this);
    SG->setItemDelegateForColumn(2, editing_.get());
    SG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    SG->setEditPermission([this](int gridRow, int column) { return SGCanEditCell(gridRow, column); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
}

}  // namespace korven::gui
