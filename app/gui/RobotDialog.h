#pragma once
// "Robot": a robot file against the bus of the chosen port. Open a file, or create one from what is on the
// bus; the check runs on a worker thread and fills a table, one row per device coloured by its state, the
// settings that differ in the row's tip and in the details below. "Apply..." reads the devices and shows
// the plan first; "Write" then carries it out with progress, Cancel stops it between two writes, and the
// report stays in the details while the bus is checked again. A double-click on a device that answers
// hands it to the window (deviceChosen) and closes the dialog.

#include "ops/robot/RobotRun.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korven::ops {
class DiscoveryWorker;
}

namespace korven::gui {

class RobotDialog : public QDialog {
    Q_OBJECT
public:
    RobotDialog(const QString& portName, const QString& portPath, QWidget* parent = nullptr);
    ~RobotDialog() override;

    // Where the file dialogs ask (replaced by tests): the path chosen, empty when none.
    std::function<QString(QWidget*, const QString& caption, const QString& filter)> chooseOpenFile;
    std::function<QString(QWidget*, const QString& caption, const QString& filter)> chooseSaveFile;

    // Reads a robot file and checks the bus against it; false, with the file's error shown, when it cannot
    // be used.
    bool openFile(const QString& path);
    // Finds the bus, writes what is there as a robot file at `path`, then opens and checks it.
    void createFromBus(const QString& path);
    void check();
    // Reads the devices and shows the plan; nothing is written.
    void plan();
    // Carries out the plan shown.
    void write();

    bool running() const { return worker_ != nullptr; }
    const ops::RobotFile* file() const { return file_ ? &*file_ : nullptr; }
    const QString& filePath() const { return path_; }
    const std::vector<ops::RobotEntry>& entries() const { return entries_; }

    QLabel* FileLabel = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* NewButton = nullptr;
    QComboBox* SearchComboBox = nullptr;
    QPushButton* CheckButton = nullptr;
    QPushButton* ApplyButton = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusLabel = nullptr;
    QTreeWidget* DeviceTable = nullptr;
    QPlainTextEdit* DetailsView = nullptr;
    QPushButton* CancelButton = nullptr;

signals:
    // A robot file was read (opened or created) and is the dialog's file now.
    void fileOpened(const QString& path);
    void deviceChosen(int generation, std::uint32_t rate, int id);
    // A check, plan, write or creation ended.
    void finished();

protected:
    void reject() override;

private:
    using Job = std::function<void(ops::RobotBus& bus, const ops::StepProgress& progress, ops::DiscoveryWorker& w)>;
    void run(const QString& what, Job job);
    void done(const QString& outcome, bool failed = false);
    void progress(std::size_t index, std::size_t count, const QString& what);
    void showEntries(std::vector<ops::RobotEntry> entries);
    void showDetails(QTreeWidgetItem* item);
    void choose(QTreeWidgetItem* item);
    void enableButtons();
    ops::RobotSearch search() const;
    void openClicked();
    void newClicked();

    QString portName_;
    QString portPath_;
    QString path_;
    std::optional<ops::RobotFile> file_;
    std::vector<ops::RobotEntry> entries_;
    std::shared_ptr<ops::RobotApplyPlan> plan_;  // shown, not yet carried out
    std::unique_ptr<ops::DiscoveryWorker> worker_;
    std::unique_ptr<ops::DiscoveryWorker> retired_;  // ended; destroyed outside its own steps
};

}  // namespace korven::gui
