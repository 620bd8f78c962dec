#pragma once
// "Robot View": every device of the bus at a glance, one row each (the device list's devices, or those of
// a robot file with their joint names): torque, operating mode, goal and present position, velocity, load
// or current, voltage, temperature and hardware error, coloured by each device's own limits. A worker
// refreshes it by group reads while the window shows, sharing the bus under the bus lock. "Torque Off All"
// (always there, also by its shortcut), torque on for the chosen rows, a reboot of the devices in a
// hardware error, a double-click selects the row's device in the main window; a cell's menu plots its item
// or records every row to CSV.

#include "RobotViewHost.h"
#include "RobotViewModel.h"

#include "ops/watch/CsvRecorder.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace korven::ops {
class RobotViewWorker;
struct RobotFile;
struct RobotViewActionResult;
}

namespace korven::monitors {

class RobotViewWindow : public QWidget {
    Q_OBJECT
public:
    // Refresh intervals offered, in milliseconds (0: as fast as the bus allows).
    static constexpr int kIntervals[] = {0, 20, 50, 100, 250, 500, 1000};

    explicit RobotViewWindow(RobotViewHost& host, QWidget* parent = nullptr);
    ~RobotViewWindow() override;

    // The devices of a robot file, with their joint names, in place of the device list's (those of another
    // protocol generation or rate than the port's are left out, and said so). Reads them at once while shown.
    void setRobotFile(const ops::RobotFile& file);
    // Back to the device list's devices.
    void clearRobotFile();
    // The device list changed: its devices are read again shortly (a scan lists them one by one).
    void deviceListChanged();

    // Reads the devices and refreshes them until stop(); the window does it when it shows.
    void start();
    // Ends the worker (the port is about to close, the window hides).
    void stop();
    bool running() const { return worker_ != nullptr; }
    long long refreshes() const;

    // The actions.
    void torqueOffAll();
    void torqueOnChosen();
    void rebootFaulted();
    void recordClick();
    // The item of a cell plotted; the device of a row selected in the main window.
    void plotCell(int row, int column);
    void selectRowDevice(int row);
    // The menu a right-click on a cell opens.
    QMenu* cellMenu(int row, int column);

    // The file chooser of "Record..."; tests put their own in. Empty: cancelled.
    std::function<QString(QWidget* parent)> chooseFile;

    RobotViewModel& model() { return *model_; }
    bool recording() const { return recorder_.isOpen(); }
    QString statusText() const;

    QLabel* StatusLabel = nullptr;
    QComboBox* IntervalComboBox = nullptr;
    QPushButton* TorqueOffAllButton = nullptr;
    QPushButton* TorqueOnButton = nullptr;
    QPushButton* RebootButton = nullptr;
    QPushButton* RecordButton = nullptr;
    QTableView* Table = nullptr;
    QAction* ActionTorqueOffAll = nullptr;

signals:
    // An action went out (the result in words in the status line).
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void ready(std::vector<ops::CsvColumn> columns, std::vector<std::string> leftOut);
    void refreshed(const std::vector<ops::RobotViewRow>& rows, double seconds, long long refreshes);
    void actionDone(const ops::RobotViewActionResult& result);
    void stopRecording();
    void updateButtons();
    void showState();
    std::vector<int> chosenIds() const;

    RobotViewHost& host_;
    RobotViewModel* model_ = nullptr;
    std::unique_ptr<ops::RobotViewWorker> worker_;
    bool robotFile_ = false;
    std::vector<std::pair<int, std::string>> joints_;  // the robot file's devices on this port
    std::vector<std::string> notes_;                   // devices left out, and why
    std::vector<ops::CsvColumn> columns_;
    ops::CsvRecorder recorder_;
    double lastSeconds_ = 0;
    double recordStart_ = 0;
    double rate_ = 0;
    double rateFrom_ = 0;
    long long rateRefreshes_ = 0;
    long long lastRefreshes_ = 0;
    QString actionNote_;
    bool placed_ = false;
    QTimer* flushTimer_ = nullptr;
    QTimer* relist_ = nullptr;
};

}  // namespace korven::monitors
