#include "WindowWorkerHost.h"

#include "GenerationNotice.h"
#include "MainWindow.h"

#include "app/widgets/Dialogs.h"

#include <QApplication>
#include <QTreeWidgetItem>

namespace korven::gui {
namespace {

QColor yellow() { return QColor(255, 255, 0); }

}  // namespace

VarnelHandle WindowWorkerHost::handle() const { return w_.devid; }
BusEntries WindowWorkerHost::busEntries() const { return w_.busEntries(); }
int WindowWorkerHost::generation() const { return w_.VARNEL_VER; }
bool WindowWorkerHost::portActive() { return w_.comactive(); }
void WindowWorkerHost::showSending() { w_.SetCommIndicator("Sending", yellow()); }
void WindowWorkerHost::showStatus(std::uint16_t status) { w_.ShowDeviceStatus(status); }

// ---------------------------------------------------------------------------------------------------------
// Scan.

void WindowWorkerHost::showScanBusy(bool busy) {
    // Qt keeps override cursors on a stack, so each call with true needs one with false, or the
    // wait cursor stays.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool WindowWorkerHost::advancedPing() const { return w_.Ping2CheckBox->isChecked(); }
std::string WindowWorkerHost::rateText() const { return w_.BaudrateComboBox->currentText().toStdString(); }
std::uint32_t WindowWorkerHost::maxRate() const { return w_.SysMaxBaudrate; }
bool WindowWorkerHost::over3M() const { return w_.OVER3M; }
std::uint32_t WindowWorkerHost::userRate() const { return w_.COMUserBaudrate; }
// Unchecking the button is enough to make this false, which is how releaseScanButton and a click
// by the user both show up here.
bool WindowWorkerHost::scanActive() { return w_.comactive() && w_.ScanButton->isChecked(); }
bool WindowWorkerHost::changeRate(std::uint32_t rate) { return w_.changecombaud(rate); }

void WindowWorkerHost::showScanStarted() {
    w_.ScanButton->setText(w_.ActionScanStop->text());
    w_.ScanButton->setProperty("boundAction", QVariant::fromValue(w_.ActionScanStop));
    for (QAction* a : {w_.ActionDXReset, w_.ActionDXReadAll, w_.ActionAutoUpdateStart, w_.ActionAutoUpdateStop})
        a->setEnabled(false);
    w_.DeviceListColumnListBox->clear();
    w_.generationNotice->clear();
    w_.BaudrateComboBox->setEnabled(false);
    w_.ClearDeviceImage();
}

void WindowWorkerHost::releaseScanButton() { w_.ScanButton->setChecked(false); }
void WindowWorkerHost::showProgress(int percent) { w_.StatusPanel1->setValue(percent); }

void WindowWorkerHost::addDevice(const DeviceListRow& row) {
    // Passing the list to the constructor appends the item and hands its ownership to the list.
    auto* item = new QTreeWidgetItem(w_.DeviceListColumnListBox);
    item->setText(0, QString::fromStdString(row.id));
    item->setText(1, QString::fromStdString(row.model));
    item->setText(2, QString::fromStdString(row.rate));
}

void WindowWorkerHost::heardOtherGeneration(const DeviceListRow& row, int generation) {
    w_.generationNotice->heard(row, generation);
}

void WindowWorkerHost::warnLater(const std::string& text) {
    // The queued call returns at once and the warning opens later from the event loop, so the
    // worker does not wait for the user. The text is captured by value because the caller's string
    // may be gone by then; with the window as context, the call is dropped if the window is
    // destroyed first.
    QMetaObject::invokeMethod(
        &w_, [w = &w_, t = QString::fromStdString(text)] { ShowWarning(w, t); }, Qt::QueuedConnection);
}

// The window stops the scan a moment later, outside the worker's hand-over.
void WindowWorkerHost::scanEnded() { w_.CancelTimer->start(); }

// ---------------------------------------------------------------------------------------------------------
// Auto update.

BusLock& WindowWorkerHost::busLock() { return w_.busLock(); }
const ops::DeviceEpoch& WindowWorkerHost::deviceEpoch() { return w_.deviceEpoch(); }
std::uint8_t WindowWorkerHost::targetId() const { return static_cast<std::uint8_t>(w_.SetIDComboBox->value()); }
int WindowWorkerHost::updateInterval() const { return w_.AutoUpdateInterval; }
int WindowWorkerHost::tableSize() const { return w_.DXTableSize(); }
std::uint16_t WindowWorkerHost::deviceType() const { return w_.DXDeviceType(); }
TFactoryDefault WindowWorkerHost::factoryDefault() const { return w_.FactoryDefault(); }
const TDXAXRXMemoryMap& WindowWorkerHost::deviceImage() const { return w_.DXMemoryMap(); }
void WindowWorkerHost::selectControlTable(std::uint16_t model) { w_.SelectControlTable(model); }

void WindowWorkerHost::showAutoUpdateRunning() { w_.AutoUpdateButton->setChecked(true); }

void WindowWorkerHost::showAutoUpdateStopped() {
    w_.AutoUpdateButton->setChecked(false);
    // Besides releasing the button, this binds it to the start action again, so that it no longer
    // stands for stopping.
    w_.AutoUpdateButton->setProperty("boundAction", QVariant::fromValue(w_.ActionAutoUpdateStart));
}

void WindowWorkerHost::showLiveData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status,
                                    std::uint64_t epoch) {
    w_.applyLiveData(id, bytes, status, epoch);
}

void WindowWorkerHost::showReadFailed(std::uint8_t id, std::uint16_t status, int failures, bool gaveUp,
                                      std::uint64_t epoch) {
    w_.autoUpdateReadFailed(id, status, failures, gaveUp, epoch);
}

void WindowWorkerHost::showFinalData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status,
                                     std::uint64_t epoch) {
    w_.applyFinalData(id, bytes, status, epoch);
}

}  // namespace korven::gui
