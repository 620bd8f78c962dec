#pragma once
// The main window `TForm1`: the bus session, the selected device (a device session, ops/device), the grid,
// the device list and the worker threads.

#include "bus/binding/BusLibrary.h"
#include "bus/ports/PortEntry.h"
#include "grid/widgets/ControlTableGrid.h"
#include "catalogue/DeviceImage.h"
#include "ops/core/BusLock.h"
#include "ops/device/AnswerWatch.h"
#include "ops/device/DeviceEpoch.h"
#include "ops/device/DeviceSession.h"
#include "ops/rules/DeviceList.h"
#include "catalogue/selection/Selection.h"
#include "app/settings/IniGT.h"
#include "app/settings/KorvenSettings.h"
#include "app/settings/SettingsLocation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace korven::monitors {
class TMonitorForm;
class BusLogWindow;
}

namespace korven::ops {
class TMMThreadScan;
class TMMThreadAutoUpdate;
}

namespace korven::gui {

class SpinMenuItem;
class GridFindBar;
class PlatformLinks;
class GridEditing;
class WindowWorkerHost;
class SettingsBackupActions;
class ServoActions;
class DiscoveryActions;
class PlotActions;
class RobotViewActions;
class GenerationNotice;
class NetworkPortActions;

// Where the window finds its settings and outside parts; the defaults are the real ones.
struct TForm1Options {
    std::optional<TSettingsEnvironment> settingsEnvironment;  // default: this process's environment
    std::string busLibraryFolder;                             // default: the executable's folder
    bool platformServices = true;                             // port sharing, device notices, terminator
    std::string sysfsRoot;  // default: "/sys" (port list, adapter latency); a test's device tree otherwise
    std::string devRoot;    // default: "/dev" (device nodes of the listed ports)
    // From the command line: the port and rate of this session, in place of the stored ones (and stored at
    // close like the user's own choice).
    std::optional<std::string> startPort;
    std::optional<std::string> startBaud;
};

// Property of a left-panel control that stays enabled while no port is open.
inline constexpr const char* kEnabledWithoutPort = "enabledWithoutPort";

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(TForm1Options options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The six monitor windows, in the order they are updated; created by the process start.
    void setMonitorWindows(std::array<monitors::TMonitorForm*, 6> windows) { monitors_ = windows; }

    // --- state (read by the monitors, the workers and the tests) ---
    QString formcap;
    bool modifyed = false;
    std::int32_t TargetAdr = -1;
    bool ReadNowAllData = false;
    bool OldPortOpen = false;
    bool RemotePortCloseAction = false;
    QString OldPortNum;  // name of the last opened port; empty before the first open
    bool WriteOnlyIsntIt = false;
    bool OVER3M = false;
    std::uint32_t SysMaxBaudrate = 3000000;
    std::int32_t AutoUpdateInterval = 0;
    std::int32_t CanEditCnt = 0;
    std::int32_t CancelCnt = 0;
    std::int32_t VARNEL_VER = 0;
    bool DoEdit = false;
    VarnelHandle devid = 0;
    std::uint32_t COMUserBaudrate = 0;
    QString COM;  // the port the session holds (name)


    // --- the selected device: the device session's state under the window's names (read-only: bytes enter
    //     through ApplyDeviceData, tables through SelectControlTable) ---
    std::uint16_t DXDeviceType() const { return session_.deviceType(); }
    std::int32_t DXTableSize() const { return session_.tableSize(); }
    TFactoryDefault& FactoryDefault() { return session_.factoryDefault(); }
    const TDXAXRXMemoryMap& DXMemoryMap() const { return session_.image(); }
    TDXCtrlMode DXCtrlMode() const { return session_.ctrlMode(); }
    const WorkingTable& MemMapInfo() const { return session_.table(); }

    BusLibrary& busLibrary() { return bus_; }
    BusLock& busLock() { return busLock_; }
    TIniGT& IniGT1() { return ini_; }

    // --- controls ---
    QWidget* Panel5 = nullptr;
    QComboBox* ComboPortNum = nullptr;
    QComboBox* BaudrateComboBox = nullptr;
    QPushButton* PortOpenButton = nullptr;
    QLabel* Label12 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* JvPanel1 = nullptr;
    std::array<QLabel*, 8> MMLED{};  // MMLED[k] = lamp of status bit k
    QSpinBox* SetIDComboBox = nullptr;
    QPushButton* ScanButton = nullptr;
    QPushButton* AutoUpdateButton = nullptr;
    QPushButton* ReadAllButton = nullptr;
    QPushButton* ResetButton = nullptr;
    QCheckBox* Ping2CheckBox = nullptr;
    QPushButton* SysWriteButton = nullptr;
    QTreeWidget* DeviceListColumnListBox = nullptr;
    ControlTableGrid* SG = nullptr;
    GridFindBar* SGFindBar = nullptr;  // the grid's find box (Ctrl+F in the grid)
    QStatusBar* HTMLStatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QProgressBar* StatusPanel1 = nullptr;
    // "ID 9 (AX-12) not answering since 08:31:05", shown only while that holds (its tip adds the rate).
    QLabel* NotAnsweringLabel = nullptr;
    QMenu* SpTBXPopupMenu1 = nullptr;
    QMenu* SpTBXPopupMenu2 = nullptr;
    QMenu* ProtocolMenu = nullptr;
    QAction* SpTBXItem1 = nullptr;
    QAction* SpTBXItem2 = nullptr;
    QAction* SpTBXItem3 = nullptr;
    QAction* TerminatorSpTBXItem = nullptr;
    SpinMenuItem* TBXSETimeoutOffset = nullptr;
    SpinMenuItem* TBXSETAutoUpdateInterval = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* CancelTimer = nullptr;

    // --- actions ---
    QAction* ActionScanStart = nullptr;
    QAction* ActionScanStop = nullptr;
    QAction* ActionDXReset = nullptr;
    QAction* ActionDXReadAll = nullptr;
    QAction* ActionPortOpen = nullptr;
    QAction* ActionPortOpenButton = nullptr;
    QAction* ActionPortClose = nullptr;
    QAction* ActionPortCloseButton = nullptr;
    QAction* ActionAutoUpdateStart = nullptr;
    QAction* ActionAutoUpdateStop = nullptr;
    // "Bus Log": the packet log window, beside the designed controls (the left panel's popup menu).
    QAction* ActionBusLog = nullptr;
    monitors::BusLogWindow* busLogWindow() const { return busLog_.get(); }

    // --- bus binding and status (protocol selection) ---
    bool SwitchProtocol(int generation);
    void SpTBXItem1Click() { protocolMenuClick(1); }
    void SpTBXItem2Click() { protocolMenuClick(2); }
    void SpTBXItem3Click() { protocolMenuClick(3); }
    void ShowDeviceStatus(std::uint16_t status);
    void SetCommIndicator(const QString& text, const QColor& colour);
    QString commIndicatorHint() const { return commHint_; }
    QColor commIndicatorColour() const { return commColour_; }
    QColor lampColour(int bit) const;

    // --- port session ---
    bool comactive();
    bool changecombaud(std::uint32_t rate);
    void BaudrateComboBoxExit();
    void RefreshPortList();
    bool PortStillListed() const;
    int FindPortItem(const QString& name) const;
    QString selectedPortName() const;
    void Timer1Timer();
    void deviceChangeNotice();  // a device arrived or left: start the 300 ms refresh
    void selectDefaultPort();  // no port ever chosen: the first USB adapter, else virtual bus, else port
    void setTimeoutOffsetItem(double value);
    void setAutoUpdateIntervalItem(double value);
    double timeoutOffsetValue() const;
    double autoUpdateIntervalValue() const;

    // --- catalogue and grid ---
    void SelectControlTable(std::uint16_t model);
    void ClearDeviceImage();
    void ApplyDeviceData(int id, const std::uint8_t* bytes, int start, int count, std::uint16_t status,
                         bool visibleOnly, bool force);
    void FillModelChoiceList();
    // The auto update's results. A read made before the window's own last change of the device (its
    // device epoch) is not shown: its bytes would take the ID box and the port back to where the device was.
    void applyLiveData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status, std::uint64_t epoch);
    void applyFinalData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status, std::uint64_t epoch);
    void autoUpdateReadFailed(std::uint8_t id, std::uint16_t status, int failures, bool gaveUp, std::uint64_t epoch);
    const ops::DeviceEpoch& deviceEpoch() const { return deviceEpoch_; }
    // Whether the device read last still answers.
    const ops::AnswerWatch& answers() const { return answers_; }
    QStringList modelChoiceNames() const;
    void chooseModelByName(const QString& name);

    // --- bus operations ---
    std::unique_ptr<ops::TMMThreadScan> MMThreadScan;
    std::unique_ptr<ops::TMMThreadAutoUpdate> MMThreadAutoUpdate;
    bool AssignedMMThreadAutUpdate() const;
    bool scanRunning() const { return MMThreadScan != nullptr; }
    void ActionScanStartExecute();
    void ActionScanStopExecute();
    void CancelTimerTimer();
    void ActionAutoUpdateStartExecute();
    void ActionAutoUpdateStopExecute();
    void ActionDXReadAllExecute();
    void DeviceListColumnListBoxClick();
    void DeviceListDeleteSelected();
    void SetIDComboBoxChange();
    void ActionDXResetExecute();
    void SysWriteButtonClick();
    void registerDevice();
    // The device list's rows as texts, and the row of the device at (id, rate) moved to where it now answers.
    std::vector<DeviceListRow> deviceListRows() const;
    void followListedDevice(int fromId, std::uint32_t fromRate, int toId, std::uint32_t toRate);
    // Up, Down and Enter in the device list: the row is selected as a click does. False for other keys.
    bool DeviceListKey(int key);
    // A row for the device list where registering puts it; nothing when the same row is there.
    void insertDeviceRow(const DeviceListRow& row);
    // Saving and restoring the listed devices' settings (the device list's context menu).
    SettingsBackupActions* settingsBackup = nullptr;
    // Reboot, the reset options, the hardware-error mark and the EEPROM lock of the Protocol 2.0 servos.
    ServoActions* servoActions = nullptr;
    // "Find Devices..." and "Assign IDs..." (the device list's context menu).
    DiscoveryActions* discovery = nullptr;
    // "Plot" of the grid's chosen rows (the grid's context menu).
    PlotActions* plotActions = nullptr;
    // "Robot View": every device at a glance (the left panel's popup menu).
    RobotViewActions* robotView = nullptr;
    // The scan's word on devices of the other Protocol 2.0 generation (the status bar).
    GenerationNotice* generationNotice = nullptr;
    // The network ports: "Add Network Port..." in the port box, their round trip, the reconnect notice.
    NetworkPortActions* networkPorts = nullptr;
    // Disposes of the scan and auto-update workers (before the bus library goes, and when the window goes).
    void stopWorkers();
    int lastReadAllReads = 0;  // block reads sent by the last Read All
    // The bus-library entries and handle as a worker copies them.
    const BusEntries& busEntries() const { return bus_.entries(); }
    // Sleeps that the bus operations prescribe (the window waits; tests may shorten nothing).
    void blockingSleep(int ms);

    // --- grid editing ---
    bool SGCanEditCell(int gridRow, int column);
    void SGGetEditorType(int gridRow);
    QString SGGetEditText(int gridRow);
    void SGEditCellDone(int gridRow, const QString& text);
    void SGEditCancelled();
    void Timer2Timer();
    bool editLockHeld() const { return editLockHeld_; }
    void restoreCellText(int gridRow, const std::string& text);

    // Platform hooks that tests and the process start use.
    void setStopRequestedHandler(std::function<void()> h) { stopRequested_ = std::move(h); }
    bool closeStepsDone() const { return closeDone_; }

signals:
    void portOpened(const QString& name);
    void portClosed(const QString& name);
    // The port is about to close (its handle is still valid): workers of other windows end now.
    void portClosing();
    // The auto update's latest read is in the image (the plot windows take their samples from it).
    void autoUpdateDataShown();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildActions();
    void buildMenus();
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void FormClose();
    void protocolMenuClick(int generation);
    void connectSession();
    void connectScan();
    void connectBusOperations();
    void connectEditing();
    void resetStatusDisplay();
    void setLampHints(int generation);
    void enablePanel1Children(bool enabled);
    void bindPortButton(QAction* action);
    void updateActionEnables();

    void ActionPortOpenExecute();
    void ActionPortCloseExecute();
    void ActionPortCloseButtonExecute();
    void sendPortNotice(int kind, const QString& name);
    void checkAdapterLatency(const QString& name);

    void updateMonitors();
    void applyFollowUp(const DeviceFollowUp& f);
    // Bytes of the device into the session, the grid and the follow-ups; the device list's row follows a
    // device that moved.
    void takeDeviceBytes(const std::uint8_t* bytes, int start, int count, std::uint16_t status, bool visibleOnly,
                         bool force);
    void deviceAnswered(int id);
    // The "not answering" marks: the status bar text, the device list's row, the greyed values.
    void showAnswerState();
    void restoreFromImage(int gridRow, bool engineeringSuffix);

    TForm1Options options_;
    TIniGT ini_;
    TKorvenSettings settings_;
    BusLibrary bus_;
    BusLock busLock_;
    ops::DeviceSession session_{1, false};
    ops::DeviceEpoch deviceEpoch_;
    ops::AnswerWatch answers_;
    std::array<monitors::TMonitorForm*, 6> monitors_{};
    std::unique_ptr<PlatformLinks> platform_;
    QString commHint_;
    QColor commColour_;
    std::array<QColor, 8> lampColours_{};
    bool shownOnce_ = false;
    bool closeDone_ = false;
    bool geometryNotSaved_ = false;  // the close query could not write the window's position and size
    bool settingBaudText_ = false;
    bool editLockHeld_ = false;
    std::vector<ports::PortEntry> listedPorts_;  // the port list's entries, in its order
    std::unique_ptr<GridEditing> editing_;
    std::unique_ptr<WindowWorkerHost> workerHost_;  // outlives the workers: they are stopped before it goes
    std::function<void()> stopRequested_;
    void buildBusLog();
    // Closes the handle without the close action's steps (a failed start-up, a port gone underneath).
    void releasePortQuietly();
    void showBusLog();
    struct BusLogDeleter {
        void operator()(monitors::BusLogWindow* w) const;
    };
    std::unique_ptr<monitors::BusLogWindow, BusLogDeleter> busLog_;  // goes before the bus library
    bool busLogShownOnce_ = false;
};

}  // namespace korven::gui
