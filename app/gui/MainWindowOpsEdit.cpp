// Editing a value cell: permission, the editor per edit type, the bus lock held for the edit, the write of
// exactly the item's width and the read-back after a failed write; and the wiring of the grid's editing.
#include "app/widgets/Dialogs.h"
#include "bus/trace/TraceOrigin.h"
#include "MainWindow.h"
#include "GridEditing.h"
#include "ServoActions.h"
#include "TargetDevice.h"

#include "catalogue/EditLists.h"
#include "grid/rules/EditRules.h"
#include "grid/rules/ValueText.h"
#include "ops/core/IdCollision.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>

namespace korven::gui {
namespace {

// Where the device answers once `bytes` are written at `address`, as the window follows it.
std::pair<int, std::uint32_t> destinationAfter(const TForm1& w, int id, int address, const std::vector<std::uint8_t>& bytes) {
    WorkingTable table = w.MemMapInfo;
    TDXAXRXMemoryMap image = w.DXMemoryMap;
    TFactoryDefault fd = w.FactoryDefault;
    std::copy(bytes.begin(), bytes.end(), image.bytes.begin() + address);
    const DeviceFollowUp f = FollowDevice(w.VARNEL_VER, table, image, address, static_cast<int>(bytes.size()), fd);
    return {f.targetId.value_or(id), f.rate.value_or(w.COMUserBaudrate)};
}

}  // namespace

// A write of the ID or rate item that would put the device where another device already answers: the user
// is asked first, as both devices would take this write and every later one (the user may mean it).
bool TForm1::confirmMoveOfDevice(int id, const std::vector<std::uint8_t>& bytes) {
    const auto [newId, newRate] = destinationAfter(*this, id, TargetAdr, bytes);
    if (!MoveNeedsCheck(id, COMUserBaudrate, newId, newRate)) return true;
    const BusEntries& bus = bus_.entries();
    const std::uint32_t rate = COMUserBaudrate;
    if (newRate != rate && bus.SetBaudrate(devid, newRate) == 0) return true;
    const std::optional<std::string> occupant = OccupantAt(bus, devid, newId);
    if (newRate != rate) bus.SetBaudrate(devid, rate);
    if (!occupant) return true;
    return ConfirmOkCancel(this,
                           QString::fromStdString(OccupiedText(newId, newRate, *occupant)) +
                               ".\nBoth devices would take this write and every later one.\nWrite anyway?",
                           Consequence{QString("%1 moves to ID %2 at %3 bit/s; its joint stays as it is.")
                                           .arg(TargetDeviceName(*this))
                                           .arg(newId)
                                           .arg(newRate)}) == dbOK;
}

bool TForm1::SGCanEditCell(int gridRow, int column) {
    if (column != 2 || gridRow < 1) return false;
    const int a = MemMapInfo.addressOfGridRow(gridRow);
    if (!comactive() || a < 0 || MMThreadScan || MemMapInfo.rows[static_cast<std::size_t>(a)].ItemsDest == dsROM)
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
    TargetAdr = MemMapInfo.addressOfGridRow(gridRow);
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
    SGEditCancelled();  // releases the edit's hold of the bus lock, once
    if (TargetAdr < 0 || MemMapInfo.rows.empty() || TargetAdr >= DXTableSize) return;
    const auto a = static_cast<std::size_t>(TargetAdr);
    const TMemMapInfo& row = MemMapInfo.rows[a];
    if (row.realrow < 1 || row.realrow != gridRow) return;
    const int width = MemMapInfo.gridSpan[static_cast<std::size_t>(row.realrow)];
    if (width <= 0) return;
    const auto prepared = PrepareWrite(row, width, text.toStdString());
    for (int i = 0; prepared && i < prepared->beeps; ++i) Beep(DialogKind::Custom);
    if (!prepared) {
        Beep(DialogKind::Custom);
        // Show what the image holds, without the engineering suffix.
        const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(width), TDXAXRXMemoryMap::kSize - a);
        const std::string shown = ValueText(row, std::span<const std::uint8_t>(&DXMemoryMap.bytes[a], w),
                                            {.engineeringSuffix = false, .hexDigits = 2 * width});
        restoreCellText(gridRow, shown);
        SG->setFocus();
        return;
    }
    if (comactive() && servoActions && !servoActions->clearEepromLock(TargetAdr)) {
        // A servo's EEPROM item with torque left on: nothing is written, the cell shows what the device holds.
        const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(width), TDXAXRXMemoryMap::kSize - a);
        restoreCellText(gridRow, ValueText(row, std::span<const std::uint8_t>(&DXMemoryMap.bytes[a], w)));
        SG->setFocus();
        return;
    }
    if (comactive()) {
        const auto id = static_cast<std::uint8_t>(SetIDComboBox->value());
        if (!confirmMoveOfDevice(id, prepared->bytes)) {
            const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(width), TDXAXRXMemoryMap::kSize - a);
            restoreCellText(gridRow, ValueText(row, std::span<const std::uint8_t>(&DXMemoryMap.bytes[a], w),
                                               {.engineeringSuffix = false, .hexDigits = 2 * width}));
            SG->setFocus();
            return;
        }
        SetCommIndicator("Sending", QColor(255, 255, 0));
        std::uint16_t status = 0;
        const bool ok = bus_.entries().WriteBlockData(devid, id, static_cast<std::uint16_t>(TargetAdr),
                                                      prepared->bytes.data(), width, &status) != 0;
        if (ok) {
            ShowDeviceStatus(status);
            ApplyDeviceData(id, prepared->bytes.data(), TargetAdr, width, status, true, false);
            SG->viewport()->update();
        } else {
            ShowDeviceStatus(status);
            Beep(DialogKind::Error);
            blockingSleep(100);
            SetCommIndicator("Sending", QColor(255, 255, 0));
            std::vector<std::uint8_t> back(static_cast<std::size_t>(width));
            std::uint16_t rs = 0;
            if (bus_.entries().ReadBlockData(devid, id, static_cast<std::uint16_t>(TargetAdr), back.data(), width, &rs) !=
                0) {
                ApplyDeviceData(id, back.data(), TargetAdr, width, rs, true, false);
                SG->viewport()->update();
            }
            ShowDeviceStatus(rs);
        }
    } else {
        restoreCellText(gridRow, text.toStdString());  // nothing written: the cell keeps the typed text
    }
    SG->setFocus();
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
