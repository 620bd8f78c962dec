#include "SettingsBackupActions.h"

#include "MainWindow.h"
#include "RestorePreviewDialog.h"

#include "app/settings/OutputFile.h"
#include "app/widgets/Dialogs.h"
#include "bus/binding/LineFacts.h"
#include "bus/ports/PortOpenDiagnosis.h"
#include "ops/rules/DeviceList.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QTreeWidget>

#include <utility>

namespace korven::gui {
namespace {

const QString kFileFilter = "Settings files (*.json);;All files (*)";

// Cancelling the dialog gives an empty string, which the callers take as the sign to do nothing.
QString defaultSaveFile(QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

QString defaultOpenFile(QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

// The listed devices where the list found them; a row without a rate is read at the port's rate.
std::vector<ops::DeviceLocation> listedDevices(const QTreeWidget* list, std::uint32_t portRate) {
    std::vector<ops::DeviceLocation> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list->topLevelItem(i);
        bool idOk = false;
        bool rateOk = false;
        const int id = it->text(0).toInt(&idOk);
        const std::uint32_t rate = it->text(2).toUInt(&rateOk);
        // A row whose ID is not a number cannot be addressed and is passed over.
        if (!idOk) continue;
        // With the port at 57600, a row showing 1000000 is read at 1000000, while one with an
        // empty rate or 0 is read at 57600.
        out.push_back({id, rateOk && rate > 0 ? rate : portRate, 0});
    }
    return out;
}

QString generationName(int generation) { return QString::fromUtf8(BusVariantFor(generation).menuCaption.data()); }

}  // namespace

SettingsBackupActions::SettingsBackupActions(TForm1& window)
    : QObject(&window), w_(window) {
    chooseSaveFile = defaultSaveFile;
    chooseOpenFile = defaultOpenFile;
    // open() returns at once, which the restore relies on: its read job starts only after this
    // call, so a replacement that waits for the dialog to close would hold the job back.
    presentPreview = [](RestorePreviewDialog& d) { d.open(); };
    setObjectName("SettingsBackupActions");
    ActionSettingsSave = new QAction("Save Settings...", &window);
    ActionSettingsSave->setObjectName("ActionSettingsSave");
    ActionSettingsRestore = new QAction("Restore Settings...", &window);
    ActionSettingsRestore->setObjectName("ActionSettingsRestore");
    DeviceListPopupMenu = new QMenu(&window);
    DeviceListPopupMenu->setObjectName("DeviceListPopupMenu");
    DeviceListPopupMenu->addAction(ActionSettingsSave);
    DeviceListPopupMenu->addAction(ActionSettingsRestore);
    connect(ActionSettingsSave, &QAction::triggered, this, [this] { actionSettingsSaveExecute(); });
    connect(ActionSettingsRestore, &QAction::triggered, this, [this] { actionSettingsRestoreExecute(); });

    QTreeWidget* list = window.DeviceListColumnListBox;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the coordinates of the list's viewport, not of the list itself.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& p) { DeviceListPopupMenu->popup(list->viewport()->mapToGlobal(p)); });
    // Checked each time the menu opens. A scan, the auto update or a closed port does not grey the
    // items out; refused() explains those when an item is chosen.
    connect(DeviceListPopupMenu, &QMenu::aboutToShow, this, [this] {
        ActionSettingsSave->setEnabled(!busy());
        ActionSettingsRestore->setEnabled(!busy());
    });
}

// The window stops the worker before its own parts go (stopWorkers); nothing is left to wait for here.
SettingsBackupActions::~SettingsBackupActions() = default;

RestorePreviewDialog* SettingsBackupActions::preview() const { return preview_; }
QProgressDialog* SettingsBackupActions::saveProgress() const { return saveProgress_; }

// True means the caller must stop, and the user has been told why, except when a job is already
// running. The argument begins the sentence: "Settings cannot be saved" becomes "Settings cannot
// be saved: the port is not open."
bool SettingsBackupActions::refused(const QString& refusal) {
    if (busy()) return true;
    if (w_.scanRunning() || w_.AssignedMMThreadAutUpdate()) {
        ShowWarning(&w_, refusal + " while a scan or the auto update runs.");
        return true;
    }
    if (!w_.comactive()) {
        ShowWarning(&w_, refusal + ": the port is not open.");
        return true;
    }
    return false;
}

// Callers must have passed refused() first, so that no worker is replaced here. The stage and rate
// are stored before the worker exists, because its callbacks depend on the stage and its job may
// change the port's rate.
void SettingsBackupActions::run(Stage stage, ops::SettingsWorker::Job job) {
    stage_ = stage;
    startRate_ = w_.COMUserBaudrate;
    // The host base is private, so the conversion has to happen inside this class; make_unique
    // could not do it.
    ops::SettingsWorkerHost& host = *this;
    worker_ = std::make_unique<ops::SettingsWorker>(host, std::move(job));
}

// ---------------------------------------------------------------------------------------------------------
// Save.

void SettingsBackupActions::actionSettingsSaveExecute() {
    if (refused("Settings cannot be saved")) return;
    std::vector<ops::DeviceLocation> devices = listedDevices(w_.DeviceListColumnListBox, w_.COMUserBaudrate);
    if (devices.empty()) {
        ShowWarning(&w_, "No device is listed: scan the bus first.");
        return;
    }
    QString path = chooseSaveFile(&w_, "Save Settings", kFileFilter);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".json";
    // A file that cannot be written is said before the devices are read, not after.
    if (const auto problem = OutputPathProblem(path.toStdString())) {
        ShowError(&w_, QString::fromStdString(*problem) + ".");
        return;
    }
    // The dialog may have run for a while: the scan or the auto update may have started meanwhile.
    if (refused("Settings cannot be saved")) return;

    auto* progress = new QProgressDialog("Saving the settings of the listed devices ...", "Stop", 0, 100, &w_);
    progress->setObjectName("SaveSettingsProgress");
    progress->setWindowTitle("Save Settings");
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setValue(0);
    // Stop hides the dialog; it stays up, modal, until the worker has ended, so that nothing else in the
    // window waits for the bus meanwhile.
    connect(progress, &QProgressDialog::canceled, this, [this] {
        if (!worker_ || !saveProgress_) return;
        worker_->requestTerminate();
        saveProgress_->setLabelText("Stopping ...");
        saveProgress_->show();
    });
    saveProgress_ = progress;
    progress->show();

    saved_ = {};
    const bool over3m = w_.OVER3M;
    const std::filesystem::path file = path.toStdString();
    run(Stage::Save, [this, devices = std::move(devices), over3m, file](ops::DevicePort& port,
                                                                         const ops::SettingsWorker::Progress& step) {
        const ops::BackupProgress progressOf = [&](std::size_t i, std::size_t n, const ops::DeviceLocation& at) {
            return step(i, n, "device " + std::to_string(at.id) + " at " + std::to_string(at.rate) + " bit/s");
        };
        saved_ = ops::BackupBusToFile(port, devices, over3m, file, progressOf);
    });
}

void SettingsBackupActions::finishSave(bool byWindow) {
    if (saveProgress_) {
        // A progress dialog emits canceled when it is closed; blocking the signals keeps this
        // close from counting as a press of Stop.
        saveProgress_->blockSignals(true);
        saveProgress_->close();
        saveProgress_->deleteLater();
    }
    // The port is closing or the window is going, so no message box may hold that up.
    if (byWindow) return;
    const QString message = QString::fromStdString(saved_.message);
    // A save stopped by the user is reported as plain information; other failures are warnings,
    // and an empty message shows nothing.
    if (saved_.saved || saved_.stopped)
        ShowInfo(&w_, message);
    else if (!message.isEmpty())
        ShowWarning(&w_, message);
}

// ---------------------------------------------------------------------------------------------------------
// Restore: read and plan, preview, apply.

void SettingsBackupActions::actionSettingsRestoreExecute() {
    if (refused("Settings cannot be restored")) return;
    const QString path = chooseOpenFile(&w_, "Restore Settings", kFileFilter);
    if (path.isEmpty()) return;
    try {
        file_ = ops::ReadBackupFile(path.toStdString());
    } catch (const ops::BackupFileError& e) {
        ShowError(&w_, QString::fromUtf8(e.what()));
        return;
    }
    if (file_.generation != w_.VARNEL_VER) {
        ShowWarning(&w_, "The file holds settings of " + generationName(file_.generation) +
                             " devices; the protocol in use is " + generationName(w_.VARNEL_VER) + ".");
        return;
    }
    if (refused("Settings cannot be restored")) return;

    auto* dialog = new RestorePreviewDialog(path, &w_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &RestorePreviewDialog::applyRequested, this, [this] { applyChosen(); });
    connect(dialog, &RestorePreviewDialog::stopRequested, this, [this] {
        if (worker_) worker_->requestTerminate();
    });
    connect(dialog, &RestorePreviewDialog::includeRamToggled, this, [this](bool on) {
        if (busy() || refused("Settings cannot be restored")) return;
        includeRam_ = on;
        preview_->showReading();
        readRestores();
    });
    preview_ = dialog;
    presentPreview(*dialog);
    includeRam_ = false;
    readRestores();
}

void SettingsBackupActions::readRestores() {
    restores_.clear();
    results_.clear();
    leftOut_.clear();
    const bool over3m = w_.OVER3M;
    const bool ram = includeRam_;
    run(Stage::Read, [this, over3m, ram](ops::DevicePort& port, const ops::SettingsWorker::Progress& step) {
        restores_ = ops::PrepareRestores(port, file_, over3m, step, {}, ram);
    });
}

void SettingsBackupActions::finishRead(bool stopped) {
    if (!preview_) return;
    if (stopped) {
        preview_->showSummary("Stopped before every device was read; nothing was written.");
        return;
    }
    QStringList notes;
    for (const ops::DeviceRestore& r : restores_) {
        const QString name = QString::fromStdString(r.saved.name()) + ": ";
        if (!r.device)
            notes << name + QString::fromStdString(r.failure) + " It is left alone.";
        else if (r.plan.refused())
            notes << name + QString::fromStdString(*r.plan.refusal) + " It is left alone.";
        else if (r.plan.settingWrites() == 0)
            notes << name + "every setting is as saved.";
    }
    preview_->showPreview(ops::PreviewRows(restores_), notes, includeRam_);
}

void SettingsBackupActions::applyChosen() {
    if (!preview_ || busy()) return;
    if (refused("Settings cannot be restored")) return;
    leftOut_ = preview_->leftOut();
    preview_->showApplying();
    const int sel = w_.ComboPortNum->currentIndex();
    const std::string path = sel < 0 ? std::string{} : w_.ComboPortNum->itemData(sel, Qt::UserRole).toString().toStdString();
    run(Stage::Apply, [this, path](ops::DevicePort& port, const ops::SettingsWorker::Progress& step) {
        // A line that broke is named, with what became of a network port's connection.
        const auto words = [&port, &path](std::uint16_t status) {
            const std::string number = "status " + std::to_string(status);
            if ((status & 0xFF00U) != VARNEL_STATUS_IO_ERROR) return number;
            return ports::PortFailedText(path, LineFactsOf(port.bus(), port.handle()).fault) + " (" + number + ")";
        };
        results_ = ops::ApplyRestores(port, restores_, leftOut_, step, words);
    });
}

void SettingsBackupActions::finishApply(bool byWindow) {
    // Done even when the window ends the job, since devices may already have moved by then.
    followMovedDevices();
    const QString summary = QString::fromStdString(ops::RestoreSummary(restores_, results_));
    if (!byWindow) {
        // The selected device may have been among those written: the grid shows it as it is now.
        const int selected = w_.SetIDComboBox->value();
        for (const ops::DeviceRestoreResult& res : results_) {
            // A result names its device by index into restores_, so that vector must stay
            // unchanged between planning and this point.
            const ops::DeviceRestore& r = restores_[res.device];
            if (!res.outcome || r.target.id != selected || r.target.rate != w_.COMUserBaudrate) continue;
            // A device still at its old ID and rate is read again. If ID 3 was selected and now
            // answers as 7, the shown values no longer belong to ID 3, so the image is cleared
            // instead.
            if (res.outcome->finalId == r.target.id && res.outcome->finalRate == r.target.rate) {
                w_.ActionDXReadAll->trigger();
            } else {
                BusLockHold hold(w_.busLock());
                w_.ClearDeviceImage();
                w_.DoEdit = false;
            }
        }
    }
    // An empty summary means no device got as far as a result.
    if (preview_) preview_->showSummary(summary.isEmpty() ? "Stopped; nothing was written." : summary);
}

// A device that now answers at another ID or rate is listed where it is now.
void SettingsBackupActions::followMovedDevices() {
    QTreeWidget* list = w_.DeviceListColumnListBox;
    for (const ops::DeviceRestoreResult& res : results_) {
        if (!res.outcome) continue;
        const ops::DeviceRestore& r = restores_[res.device];
        const ops::RestoreOutcome& o = *res.outcome;
        if (o.finalId == r.target.id && o.finalRate == r.target.rate) continue;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = list->topLevelItem(i);
            if (it->text(0).toInt() != r.target.id || it->text(2).toUInt() != r.target.rate) continue;
            // A row for ID 1 at 57600 whose device now answers as 4 at 1000000 is rebuilt as ID 4
            // at 1000000 with the same model name. The texts must be copied before the old item is
            // deleted.
            const DeviceListRow moved{std::to_string(o.finalId), it->text(1).toStdString(), std::to_string(o.finalRate)};
            // Taking an item out of the tree passes its ownership to the caller, so it has to be
            // deleted here.
            delete list->takeTopLevelItem(i);
            // Collected after the removal, so the position found below fits the list without the
            // old row.
            std::vector<DeviceListRow> rows;
            for (int k = 0; k < list->topLevelItemCount(); ++k) {
                const QTreeWidgetItem* other = list->topLevelItem(k);
                rows.push_back({other->text(0).toStdString(), other->text(1).toStdString(), other->text(2).toStdString()});
            }
            // With a negative position no row is inserted, and the old one stays removed.
            const int at = DeviceListInsertPosition(rows, moved);
            if (at >= 0) {
                auto* item = new QTreeWidgetItem();
                item->setText(0, QString::fromStdString(moved.id));
                item->setText(1, QString::fromStdString(moved.model));
                item->setText(2, QString::fromStdString(moved.rate));
                list->insertTopLevelItem(at, item);
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The worker's end.

void SettingsBackupActions::stop() {
    // Blocks until the worker has ended, and finishes here directly instead of waiting for the
    // queued call from jobEnded().
    if (!worker_) return;
    worker_->requestTerminate();
    finish(true);
}

// The single place where a worker is disposed of. `byWindow` is true when stop() calls it; then
// the rate is not put back and no save message is shown.
void SettingsBackupActions::finish(bool byWindow) {
    if (!worker_) return;
    // Both answers have to be taken before the worker is destroyed.
    const bool ran = worker_->ran();
    const bool stopRequested = worker_->terminateRequested();
    worker_.reset();  // waits (serving the worker's hand-overs) when it has not ended yet
    // Cleared before the switch, because a message box shown there runs an event loop in which a
    // new job may set the stage again.
    const Stage stage = std::exchange(stage_, Stage::None);
    // The port goes back to the rate the window was at, where its selected device answers.
    if (!byWindow) w_.changecombaud(startRate_);
    switch (stage) {
        case Stage::Save: finishSave(byWindow); break;
        // A read counts as stopped if it never ran, was asked to end or left plans missing: 3
        // plans for a file of 5 devices are not offered for writing.
        case Stage::Read: finishRead(!ran || stopRequested || restores_.size() < file_.devices.size()); break;
        case Stage::Apply: finishApply(byWindow); break;
        case Stage::None: break;
    }
}

BusLock& SettingsBackupActions::busLock() { return w_.busLock(); }
VarnelHandle SettingsBackupActions::handle() const { return w_.devid; }
BusEntries SettingsBackupActions::busEntries() const { return w_.busEntries(); }
int SettingsBackupActions::generation() const { return w_.VARNEL_VER; }
std::uint32_t SettingsBackupActions::userRate() const { return w_.COMUserBaudrate; }
// A job may leave the port at another rate; finish() returns it to the rate stored by run().
bool SettingsBackupActions::changeRate(std::uint32_t rate) { return w_.changecombaud(rate); }

void SettingsBackupActions::showJobProgress(std::size_t index, std::size_t count, const std::string& what) {
    const QString text = QString::fromStdString(what);
    if (stage_ == Stage::Save) {
        if (!saveProgress_) return;
        // Multiplying first keeps the integer division useful: step 1 of 4 gives 25, where
        // dividing first would give 0. A count of 0 shows 0.
        saveProgress_->setValue(count == 0 ? 0 : static_cast<int>(index * 100 / count));
        saveProgress_->setLabelText("Reading " + text + " ...");
    } else if (preview_) {
        preview_->showProgress(index, count, text);
    }
}

// The worker is disposed of a moment later, outside its own hand-over.
void SettingsBackupActions::jobEnded() {
    // Queued, because destroying the worker here would do so while it is still inside this call.
    // The call is dropped if this object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, ended = worker_.get()] {
            // stop() may have disposed of that worker already, and a new one may be running; the
            // comparison keeps a late call from ending the wrong job. The old pointer is only
            // compared, never followed.
            if (worker_.get() == ended) finish(false);
        },
        Qt::QueuedConnection);
}

}  // namespace korven::gui
