// Auto update, Read All, device selection, factory reset and system write, and their wiring.
#include "app/widgets/Dialogs.h"
#include "bus/trace/TraceOrigin.h"
#include "MainWindow.h"
#include "ServoActions.h"
#include "SettingsBackupActions.h"
#include "TargetDevice.h"
#include "WindowWorkerHost.h"

#include "ops/core/ReadAll.h"
#include "ops/rules/DeviceList.h"
#include "ops/workers/TMMThreadAutoUpdate.h"

#include <QTreeWidgetItem>

#include <cstdio>
#include <exception>

namespace korven::gui {
namespace {

// Drives the user's bus actions from button presses and list clicks, talking to the device through
// bus_.entries() with devid and showing the result on the status lamps. Read All is the shared
// step: the list click, the reset and the system write trigger it to refresh DXMemoryMap, from
// which the device list row and the WhoAreYou lookup are made. SetIDComboBox holds the target ID
// and COMUserBaudrate the rate to come back to. Changing the ID or device, or resetting one, first
// stops auto update, and the list click starts it again if it was running.
QColor yellow() { return QColor(255, 255, 0); }

// Flushes after the line, so a reader on a pipe sees the progress before the blocking waits of the
// reset.
void diagnostic(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

}  // namespace

void TForm1::connectBusOperations() {
    connect(ActionAutoUpdateStart, &QAction::triggered, this, [this] { ActionAutoUpdateStartExecute(); });
    connect(ActionAutoUpdateStop, &QAction::triggered, this, [this] { ActionAutoUpdateStopExecute(); });
    connect(ActionDXReadAll, &QAction::triggered, this, [this] { ActionDXReadAllExecute(); });
    connect(ActionDXReset, &QAction::triggered, this, [this] { ActionDXResetExecute(); });
    connect(SysWriteButton, &QPushButton::clicked, this, [this] { SysWriteButtonClick(); });
    // The button looks its action up at each press, so start and stop swap by changing this
    // property, without reconnecting anything.
    AutoUpdateButton->setProperty("boundAction", QVariant::fromValue(ActionAutoUpdateStart));
    connect(AutoUpdateButton, &QPushButton::clicked, this, [b = AutoUpdateButton] {
        if (auto* a = b->property("boundAction").value<QAction*>()) a->trigger();
    });
    // The auto-update button follows its actions (a scan disables them), so that a press can never leave it
    // down with nothing running.
    for (QAction* a : {ActionAutoUpdateStart, ActionAutoUpdateStop})
        connect(a, &QAction::changed, this, [this] {
            AutoUpdateButton->setEnabled(ActionAutoUpdateStart->isEnabled() && ActionAutoUpdateStop->isEnabled() &&
                                         devid != 0);
        });
    connect(DeviceListColumnListBox, &QTreeWidget::itemClicked, this, [this] { DeviceListColumnListBoxClick(); });
    DeviceListColumnListBox->installEventFilter(this);
    connect(SetIDComboBox, &QSpinBox::valueChanged, this, [this] { SetIDComboBoxChange(); });
}

// ---------------------------------------------------------------------------------------------------------
// Auto update. The reading itself is the auto-update worker's (ops/workers/TMMThreadAutoUpdate).

bool TForm1::AssignedMMThreadAutUpdate() const {
    // A worker object can outlive its run, so a non-null pointer alone doesn't mean that auto
    // update is active.
    return MMThreadAutoUpdate != nullptr && !MMThreadAutoUpdate->terminateRequested() &&
           !MMThreadAutoUpdate->finished();
}

void TForm1::stopWorkers() {
    emit portClosing();
    if (settingsBackup) settingsBackup->stop();
    if (MMThreadScan) ActionScanStopExecute();
    if (MMThreadAutoUpdate) ActionAutoUpdateStopExecute();
}

void TForm1::ActionAutoUpdateStartExecute() {
    if (!comactive()) return;
    if (MMThreadAutoUpdate) {
        // Moving the worker out first leaves the member null while the destructor waits, so code
        // served in that time finds no auto update and a nested stop returns at once.
        auto old = std::move(MMThreadAutoUpdate);
        old.reset();
    }
    AutoUpdateButton->setProperty("boundAction", QVariant::fromValue(ActionAutoUpdateStop));
    MMThreadAutoUpdate = std::make_unique<ops::TMMThreadAutoUpdate>(*workerHost_);
}

void TForm1::ActionAutoUpdateStopExecute() {
    if (!MMThreadAutoUpdate) return;
    auto worker = std::move(MMThreadAutoUpdate);
    worker.reset();  // requests termination and waits, serving the worker's hand-overs
    AutoUpdateButton->setProperty("boundAction", QVariant::fromValue(ActionAutoUpdateStart));
    // Raises the button when the stop came from elsewhere than a press. setChecked doesn't emit
    // clicked, so this can't start auto update again.
    AutoUpdateButton->setChecked(false);
}

// ---------------------------------------------------------------------------------------------------------
// Read All and the device list.

namespace {

class WindowReadAllHost : public ReadAllHost {
public:
    explicit WindowReadAllHost(TForm1& w) : w_(w) {}
    int generation() const override { return w_.VARNEL_VER; }
    int tableSize() const override { return w_.DXTableSize(); }
    std::uint16_t deviceType() const override { return w_.DXDeviceType(); }
    void selectControlTable(std::uint16_t model) override { w_.SelectControlTable(model); }
    TFactoryDefault& factoryDefault() override { return w_.FactoryDefault(); }
    void sending() override { w_.SetCommIndicator("Sending", QColor(255, 255, 0)); }
    void showStatus(std::uint16_t s) override { w_.ShowDeviceStatus(s); }

private:
    TForm1& w_;
};

}  // namespace

void TForm1::ActionDXReadAllExecute() {
    const trace::TraceOriginScope origin("Read All");  // for the packet trace
    if (!comactive()) return;
    BusLockHold hold(busLock_);
    try {
        WindowReadAllHost host(*this);
        const auto id = static_cast<std::uint8_t>(SetIDComboBox->value());
        const ReadAllResult r = ReadAllCore(bus_.entries(), devid, id, host);
        lastReadAllReads = r.reads;
        if (!r.ok) return;
        DoEdit = true;
        ApplyDeviceData(id, r.bytes.data(), 0, DXTableSize(), r.status, false, false);
        registerDevice();
    } catch (...) {
    }
}

void TForm1::registerDevice() { insertDeviceRow(DeviceListRowFromImage(VARNEL_VER, DXMemoryMap())); }

void TForm1::insertDeviceRow(const DeviceListRow& row) {
    const auto rows = deviceListRows();
    const int at = DeviceListInsertPosition(rows, row);
    if (at < 0) return;
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdString(row.id));
    item->setText(1, QString::fromStdString(row.model));
    item->setText(2, QString::fromStdString(row.rate));
    DeviceListColumnListBox->insertTopLevelItem(at, item);
    showAnswerState();
}

void TForm1::DeviceListColumnListBoxClick() {
    QTreeWidgetItem* item = DeviceListColumnListBox->currentItem();
    if (item == nullptr || !comactive()) return;
    // The scan has to end before the ID changes: SetIDComboBoxChange returns early while
    // MMThreadScan is set and would leave the old device's image in place.
    if (MMThreadScan) ActionScanStop->trigger();
    // Sampled before the stop, which destroys the worker and with it the answer.
    const bool wasRunning = AssignedMMThreadAutUpdate();
    ActionAutoUpdateStop->trigger();
    // An error text is kept until the end, so that no dialog waits for the user while the bus is
    // locked.
    QString failure;
    try {
        BusLockHold hold(busLock_);
        const int id = item->text(0).toInt();
        const QString rateText = item->text(2);
        if (SetIDComboBox->value() != id) SetIDComboBox->setValue(id);  // runs SetIDComboBoxChange
        changecombaud(rateText.toUInt());
        SetCommIndicator("Sending", yellow());
        std::uint16_t model = 0;
        std::uint16_t status = 0;
        const bool ok =
            bus_.entries().ReadWordData(devid, static_cast<std::uint8_t>(id), 0, &model, &status) != 0;
        ShowDeviceStatus(status);
        if (ok) {
            // The model read from address 0 picks the table first, since Read All takes its size
            // and layout from the window.
            SelectControlTable(model);
            ActionDXReadAll->trigger();
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = "Unknown error";
    }
    // The lock is released by now; the list gets the focus back and auto update runs again if it ran.
    DeviceListColumnListBox->setFocus();
    if (wasRunning) ActionAutoUpdateStart->trigger();
    if (!failure.isEmpty()) ShowError(this, failure);
}

void TForm1::DeviceListDeleteSelected() {
    if (MMThreadScan) return;
    // Deleting a QTreeWidgetItem also takes it out of its tree; with no current item this deletes
    // null, which does nothing.
    delete DeviceListColumnListBox->currentItem();
}

void TForm1::SetIDComboBoxChange() {
    // A new target: what auto update read of the old one is no longer the device shown (its last image,
    // shown when it stops, would take the ID box back).
    deviceEpoch_.advance();
    if (!comactive() || MMThreadScan) return;
    ActionAutoUpdateStop->trigger();
    {
        BusLockHold hold(busLock_);
        ClearDeviceImage();
    }
    DoEdit = false;
}

// ---------------------------------------------------------------------------------------------------------
// Factory reset and system write.

void TForm1::ActionDXResetExecute() {
    if (!comactive() || !bus_.hasReset()) return;
    const std::uint32_t old = COMUserBaudrate;
    ActionAutoUpdateStop->trigger();
    ActionDXReadAll->trigger();
    const std::uint16_t model = session_.identify();
    const auto target = static_cast<std::uint8_t>(SetIDComboBox->value());
    // A Protocol 2.0 servo resets all, all but its ID, or all but its ID and rate: what it keeps stays.
    bool cancelled = false;
    const std::optional<ServoResetScope> scope = servoActions->resetScopeFor(model, cancelled);
    if (cancelled) return;
    if (scope && *scope != ServoResetScope::All) FactoryDefault().ID = target;
    if (scope && *scope == ServoResetScope::AllButIdAndRate) FactoryDefault().Baud = static_cast<std::int32_t>(old);

    bool collision = false;
    if (changecombaud(static_cast<std::uint32_t>(FactoryDefault().Baud))) {
        std::uint16_t s = 0;
        bool answered = bus_.entries().Ping(devid, static_cast<std::uint8_t>(FactoryDefault().ID), &s) != 0;
        if (!answered) answered = bus_.entries().Ping(devid, static_cast<std::uint8_t>(FactoryDefault().ID), &s) != 0;
        const bool alreadyFactory =
            target == FactoryDefault().ID && old == static_cast<std::uint32_t>(FactoryDefault().Baud);
        collision = answered && !alreadyFactory;
    }
    changecombaud(old);
    blockingSleep(200);
    const QString device = TargetDeviceName(*this);
    if (collision &&
        ConfirmOkCancel(this, "Device is found with the same ID as the factory setting.\n\nDo you continue?",
                        Consequence{QString("%1 would answer at ID %2 like the device found there; every later "
                                            "command would reach both.")
                                        .arg(device)
                                        .arg(FactoryDefault().ID)}) != dbOK)
        return;
    if (ConfirmOkCancel(this, "Parameters are changed into the default.\n\n** Are you sure?",
                        Consequence{device + ": its settings go back to the factory's; torque goes off and the joint "
                                             "goes limp."}) != dbOK)
        return;

    diagnostic(">RESET");
    std::uint16_t status = 0;
    if (bus_.entries().Ping(devid, target, &status) == 0) {
        diagnostic(">PING NG");
        ShowDeviceStatus(status);
        return;
    }
    diagnostic(">PING OK");
    blockingSleep(100);
    const bool reset = scope ? ResetServo(bus_.entries(), devid, target, *scope).ok
                             : bus_.entries().Reset(devid, target, &status) != 0;
    if (!reset) {
        diagnostic(">RESET NG");
        ShowDeviceStatus(status);
        return;
    }
    diagnostic(">RESET OK");
    ShowDeviceStatus(status);
    blockingSleep(1000);
    {
        const QSignalBlocker block(SetIDComboBox);
        SetIDComboBox->setValue(FactoryDefault().ID);
    }
    changecombaud(static_cast<std::uint32_t>(FactoryDefault().Baud));
    // The reset device's row goes where it now answers; the other devices stay listed.
    followListedDevice(target, old, FactoryDefault().ID, COMUserBaudrate);
    ActionDXReadAll->trigger();
}

void TForm1::SysWriteButtonClick() {
    if (!comactive()) return;
    ActionDXReadAll->trigger();
    session_.identify();
    ActionAutoUpdateStop->trigger();
    if (ConfirmOkCancel(this, "Press a device for software reset.\n\n** Are you sure?",
                        Consequence{TargetDeviceName(*this) + " restarts: torque goes off and the joint goes limp."}) !=
        dbOK)
        return;
    const auto target = static_cast<std::uint8_t>(SetIDComboBox->value());
    bool success = false;
    std::uint16_t status = 0;
    const bool answered = bus_.entries().Ping(devid, target, &status) != 0;
    ShowDeviceStatus(status);
    if (answered) {
        const std::uint8_t block[VARNEL_SYSTEM_WRITE_BLOCK_SIZE] = VARNEL_SYSTEM_WRITE_BLOCK;
        const bool sent = bus_.entries().TxPacket(devid, target, VARNEL_INST_SYSTEM_WRITE, block,
                                                  VARNEL_SYSTEM_WRITE_BLOCK_SIZE, &status) != 0;
        ShowDeviceStatus(status);
        if (sent) {
            std::uint8_t reply[21] = {};
            std::int32_t count = 0;
            if (bus_.entries().RxPacket(devid, reply, 21, &count, 100, &status) != 0) {
                const bool p1 = VARNEL_VER == 1;
                const int idAt = p1 ? 2 : 4;
                const int errorAt = p1 ? 4 : 8;
                const std::uint8_t replyId = reply[idAt];
                const std::uint8_t error = reply[errorAt];
                // Protocol 2.0 replies carry an error number in bits 0-6, not the protocol 1.0 error bits.
                const std::uint8_t mask = VARNEL_VER == 1 ? 0x58 : 0x7F;
                // A reply too short to hold its error byte is no success (the buffer's zeros would pass).
                success = count > errorAt && replyId == target && (error & mask) == 0;
                if (success) ShowInfo(this, "Success");
            }
            DeviceListColumnListBox->clear();
        }
    }
    if (!success) ShowError(this, "Fail");
}

}  // namespace korven::gui
