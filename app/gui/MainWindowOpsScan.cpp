// The bus scan: rate sweep, plain and advanced passes, the device list, and the scan's stop.
#include "app/widgets/Dialogs.h"
#include "MainWindow.h"
#include "MainWindowWorkers.h"

#include "catalogue/ModelTable.h"
#include "ops/rules/DeviceList.h"
#include "ops/rules/ScanRules.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include <chrono>
#include <thread>

namespace korven::gui {
namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void appendRow(QTreeWidget* list, const DeviceListRow& r) {
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, QString::fromStdString(r.id));
    item->setText(1, QString::fromStdString(r.model));
    item->setText(2, QString::fromStdString(r.rate));
}

}  // namespace

TMMThreadScan::TMMThreadScan(TForm1& window) : w_(window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    start();
}

TMMThreadScan::~TMMThreadScan() {
    stopAndWait();
    QApplication::restoreOverrideCursor();
}

// A warning of a step is shown once the step has returned: a message box's own event loop must never run
// inside a step the worker waits for (a stop requested from that loop could not wait for the worker).
void TMMThreadScan::warnLater(const QString& text) {
    QMetaObject::invokeMethod(&w_, [w = &w_, text] { ShowWarning(w, text); }, Qt::QueuedConnection);
}

// A pass pings hundreds of IDs a second. Lamp and go-on refreshes that the window has not run yet are not
// queued a second time: the pending one shows the latest status and reads the latest state when it runs,
// so the window thread is not kept busy by steps that only repeat each other.
void TMMThreadScan::queueStatus(std::uint16_t status) {
    pendingStatus_ = status;
    if (statusQueued_.exchange(true)) return;
    handOver().post([this] {
        statusQueued_ = false;
        w_.ShowDeviceStatus(pendingStatus_);
    });
}

void TMMThreadScan::queueComactRefresh() {
    if (refreshQueued_.exchange(true)) return;
    handOver().post([this] {
        refreshQueued_ = false;
        ctx_.comact = w_.comactive() && w_.ScanButton->isChecked();
    });
}

void TMMThreadScan::queueSending() {
    handOver().post([this] {
        ctx_.comact = w_.comactive() && w_.ScanButton->isChecked();
        if (ctx_.comact) w_.SetCommIndicator("Sending", QColor(255, 255, 0));
    });
}

void TMMThreadScan::Execute() {
    // Start step.
    handOver().runSync([this] {
        TForm1& w = w_;
        // Stopped before it began (the stop serves this step while it waits): nothing to set up.
        if (terminateRequested()) {
            ctx_.ChangeBaudOk = false;
            ctx_.comact = false;
            return;
        }
        w.ScanButton->setText(w.ActionScanStop->text());
        w.ScanButton->setProperty("boundAction", QVariant::fromValue(w.ActionScanStop));
        for (QAction* a : {w.ActionDXReset, w.ActionDXReadAll, w.ActionAutoUpdateStart, w.ActionAutoUpdateStop})
            a->setEnabled(false);
        w.DeviceListColumnListBox->clear();
        w.BaudrateComboBox->setEnabled(false);
        w.ClearDeviceImage();
        ctx_.devid = w.devid;
        ctx_.bus = w.busEntries();
        ctx_.generation = w.VARNEL_VER;
        ctx_.AdvPing = w.Ping2CheckBox->isChecked();
        const ScanStart s = ScanStartPosition(w.VARNEL_VER, w.BaudrateComboBox->currentText().toStdString(),
                                              w.SysMaxBaudrate);
        ctx_.PingBaud = s.pingBaud;
        if (w.changecombaud(s.startRate)) {
            ctx_.ChangeBaudOk = true;
        } else {
            w.ScanButton->setChecked(false);
            warnLater(QString("Cannot change baudrate to %1[bps].").arg(s.startRate));
            ctx_.ChangeBaudOk = false;
        }
        ctx_.comact = w.comactive() && w.ScanButton->isChecked();
    });
    try {
        do {
            if (ctx_.ChangeBaudOk) {
                // Sweep step.
                handOver().runSync([this] {
                    TForm1& w = w_;
                    ctx_.comact = w.comactive() && w.ScanButton->isChecked();
                    const SweepStep st = SweepRate(ctx_.generation, ctx_.PingBaud, w.OVER3M);
                    if (st.done) {
                        ctx_.ChangeBaudOk = false;
                        return;
                    }
                    ctx_.PingBaud = st.pingBaud;
                    if (!w.comactive()) {
                        ctx_.ChangeBaudOk = false;
                        return;
                    }
                    ctx_.ChangeBaudOk = w.changecombaud(st.rate);
                    if (ctx_.ChangeBaudOk) {
                        w.StatusPanel1->setValue(ScanProgress(ctx_.PingBaud));
                        ctx_.PingBaud = ctx_.PingBaud + 1;
                        if (ctx_.PingBaud > 255) ctx_.ChangeBaudOk = false;
                    } else {
                        warnLater(QString("Cannot change baudrate to %1[bps].").arg(st.rate));
                    }
                });
            }
            if (!ctx_.comact || !ctx_.ChangeBaudOk) break;
            sleepMs(50);
            if (ctx_.AdvPing)
                advancedPass();
            else
                plainPass();
        } while (!terminateRequested() && ctx_.comact);
    } catch (...) {
    }
    // End step: the window stops the scan 1 ms later.
    handOver().post([this] { w_.CancelTimer->start(); });
}

void TMMThreadScan::plainPass() {
    for (int id = 0; id <= 253; ++id) {
        queueComactRefresh();
        sleepMs(2);
        if (!ctx_.comact || terminateRequested()) return;
        std::uint16_t status = 0;
        const bool answered = ctx_.bus.Ping(ctx_.devid, static_cast<std::uint8_t>(id), &status) != 0;
        ctx_.dxerr = status;
        queueStatus(status);
        if (!answered) continue;
        ctx_.detectedid = id;
        if (!ctx_.comact) continue;
        queueSending();
        ctx_.mem.clear();
        std::uint16_t rs = 0;
        if (ctx_.bus.ReadBlockData(ctx_.devid, static_cast<std::uint8_t>(id), 0, ctx_.mem.bytes.data(), 9, &rs) != 0) {
            ctx_.dxerr = rs;
            // List step.
            handOver().runSync([this] {
                TForm1& w = w_;
                w.ShowDeviceStatus(ctx_.dxerr);
                if (AdmitDevice(w.VARNEL_VER, ctx_.mem, w.COMUserBaudrate))
                    appendRow(w.DeviceListColumnListBox, ScanListRow(ctx_.detectedid, ctx_.mem, w.COMUserBaudrate));
            });
        } else {
            ctx_.dxerr = rs;
            queueStatus(rs);
        }
    }
}

void TMMThreadScan::advancedPass() {
    std::int32_t count = ctx_.generation == 1 ? 254 : 253;
    std::uint16_t status = 0;
    ctx_.alarm.fill(0);
    const bool ok = ctx_.bus.Ping2(ctx_.devid, &count, ctx_.alarm.data(), &status) != 0;
    ctx_.dxerr = status;
    queueStatus(status);
    if (!ok) return;
    count = std::clamp(count, 0, 256);
    for (ctx_.i = 0; ctx_.i < count; ++ctx_.i) {
        if (!ctx_.comact || terminateRequested()) continue;
        queueSending();
        const std::uint8_t id = ctx_.alarm[static_cast<std::size_t>(ctx_.i) * 3];
        ctx_.mem.clear();
        std::uint16_t rs = 0;
        const bool read = ctx_.bus.ReadBlockData(ctx_.devid, id, 0, ctx_.mem.bytes.data(), 9, &rs) != 0;
        ctx_.dxerr = rs;
        handOver().runSync([this, id, read] {
            TForm1& w = w_;
            w.ShowDeviceStatus(ctx_.dxerr);
            if (!read) {
                appendRow(w.DeviceListColumnListBox, {std::to_string(id), "???", std::to_string(w.COMUserBaudrate)});
                return;
            }
            // Under the first generation the advanced pass admits a device as the plain pass does: only at the
            // rate its baud register names, so a device answering at a neighbouring rate is not listed.
            if (w.VARNEL_VER == 1 && !AdmitDevice(1, ctx_.mem, w.COMUserBaudrate)) return;
            appendRow(w.DeviceListColumnListBox, ScanListRow(id, ctx_.mem, w.COMUserBaudrate));
        });
    }
}

// ---------------------------------------------------------------------------------------------------------

void TForm1::ActionScanStartExecute() {
    if (!ScanButton->isChecked()) return;
    if (comactive() && MMThreadAutoUpdate) ActionAutoUpdateStop->trigger();
    if (MMThreadScan) return;
    if (AskYesNo(this, "Do you scan it from the max baudrate?") == dbYes) changecombaud(SysMaxBaudrate);
    ClearDeviceImage();
    DXDeviceType = 0;
    SelectControlTable(0);
    MMThreadScan = std::make_unique<TMMThreadScan>(*this);
    // The button stops the scan from now on, also before the worker's start step has run.
    ScanButton->setProperty("boundAction", QVariant::fromValue(ActionScanStop));
}

void TForm1::CancelTimerTimer() {
    CancelTimer->stop();
    ActionScanStopExecute();
}

void TForm1::ActionScanStopExecute() {
    ScanButton->setText(ActionScanStart->text());
    ScanButton->setProperty("boundAction", QVariant::fromValue(ActionScanStart));
    BaudrateComboBox->setEnabled(true);
    if (MMThreadScan) {
        MMThreadScan->requestTerminate();
        auto worker = std::move(MMThreadScan);
        worker.reset();  // waits, serving the worker's hand-overs, then restores the cursor
    }
    // Steps served while waiting (a start step among them) may have bound the button again.
    StatusPanel1->setValue(0);
    ScanButton->setChecked(false);
    ScanButton->setText(ActionScanStart->text());
    ScanButton->setProperty("boundAction", QVariant::fromValue(ActionScanStart));
    BaudrateComboBox->setEnabled(true);
    ActionDXReadAll->setEnabled(true);
    ActionAutoUpdateStart->setEnabled(true);
    ActionAutoUpdateStop->setEnabled(true);
    ActionDXReset->setEnabled(bus_.loaded() && bus_.hasReset());
    ActionScanStart->setEnabled(bus_.loaded() && bus_.entries().Ping != nullptr);
    ActionScanStop->setEnabled(bus_.loaded() && bus_.entries().Ping != nullptr);
}

void TForm1::blockingSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace korven::gui
