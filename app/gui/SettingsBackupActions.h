#pragma once
// Saving and restoring the settings of the listed devices from the device list's context menu. The bus
// work runs on a settings worker under the bus lock; the window stays live and modal dialogs keep the user
// from other bus work meanwhile. Refused while a scan or the auto update runs.

#include "ops/backup/BusBackup.h"
#include "ops/backup/BusRestore.h"
#include "ops/workers/SettingsWorker.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QProgressDialog;
class QWidget;

namespace korven::gui {

class TForm1;
class RestorePreviewDialog;

class SettingsBackupActions : public QObject, private ops::SettingsWorkerHost {
    Q_OBJECT
public:
    explicit SettingsBackupActions(TForm1& window);
    ~SettingsBackupActions() override;

    QMenu* DeviceListPopupMenu = nullptr;
    QAction* ActionSettingsSave = nullptr;
    QAction* ActionSettingsRestore = nullptr;

    // The file dialogs and the showing of the preview; tests put their own in. An empty file name cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
    FileChooser chooseSaveFile;
    FileChooser chooseOpenFile;
    std::function<void(RestorePreviewDialog&)> presentPreview;

    void actionSettingsSaveExecute();
    void actionSettingsRestoreExecute();

    bool busy() const { return worker_ != nullptr; }
    RestorePreviewDialog* preview() const;
    QProgressDialog* saveProgress() const;
    // Ends a running save or restore at its next step and waits for it (the port closes, the window goes).
    void stop();

private:
    enum class Stage { None, Save, Read, Apply };

    bool refused(const QString& refusal);
    void run(Stage stage, ops::SettingsWorker::Job job);
    void finish(bool byWindow);
    void finishSave(bool byWindow);
    void finishRead(bool stopped);
    void finishApply(bool byWindow);
    void applyChosen();
    void readRestores();
    void followMovedDevices();

    // ops::SettingsWorkerHost
    BusLock& busLock() override;
    VarnelHandle handle() const override;
    BusEntries busEntries() const override;
    int generation() const override;
    std::uint32_t userRate() const override;
    bool changeRate(std::uint32_t rate) override;
    void showJobProgress(std::size_t index, std::size_t count, const std::string& what) override;
    void jobEnded() override;

    TForm1& w_;
    std::unique_ptr<ops::SettingsWorker> worker_;
    Stage stage_ = Stage::None;
    std::uint32_t startRate_ = 0;
    QPointer<QProgressDialog> saveProgress_;
    QPointer<RestorePreviewDialog> preview_;

    // Written by the worker's job, read on the window thread once the worker is gone.
    ops::BusBackupResult saved_;
    ops::BackupFile file_;
    std::vector<ops::DeviceRestore> restores_;
    std::vector<ops::DeviceRestoreResult> results_;
    ops::LeftOutItems leftOut_;
    bool includeRam_ = false;
};

}  // namespace korven::gui
