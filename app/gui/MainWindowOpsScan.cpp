// The bus scan as the window runs it: start and stop, and their wiring. The sweep itself is the scan
// worker's (ops/workers/TMMThreadScan).
#include "app/widgets/Dialogs.h"
#include "MainWindow.h"
#include "WindowWorkerHost.h"

#include "ops/workers/TMMThreadScan.h"

#include <chrono>
#include <thread>

namespace korven::gui {

void TForm1::connectScan() {
    CancelTimer->setSingleShot(true);
    connect(CancelTimer, &QTimer::timeout, this, [this] { CancelTimerTimer(); });
    connect(ActionScanStart, &QAction::triggered, this, [this] { ActionScanStartExecute(); });
    connect(ActionScanStop, &QAction::triggered, this, [this] { ActionScanStopExecute(); });
    ScanButton->setProperty("boundAction", QVariant::fromValue(ActionScanStart));
    connect(ScanButton, &QPushButton::clicked, this, [b = ScanButton] {
        if (auto* a = b->property("boundAction").value<QAction*>()) a->trigger();
    });
}

void TForm1::ActionScanStartExecute() {
    if (!ScanButton->isChecked()) return;
    if (comactive() && MMThreadAutoUpdate) ActionAutoUpdateStop->trigger();
    if (MMThreadScan) return;
    if (AskYesNo(this, "Do you scan it from the max baudrate?") == dbYes) changecombaud(SysMaxBaudrate);
    ClearDeviceImage();
    session_.forgetDeviceType();
    SelectControlTable(0);
    MMThreadScan = std::make_unique<ops::TMMThreadScan>(*workerHost_);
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
