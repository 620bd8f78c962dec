// The main window's creation, show, close query and close.
#include "GridEditing.h"
#include "MainWindow.h"
#include "PlatformLinks.h"
#include "SpinMenuItem.h"
#include "WindowWorkerHost.h"

#include "app/widgets/Dialogs.h"
#include "app/widgets/WindowMover.h"
#include "monitors/buslog/BusLogWindow.h"
#include "monitors/MonitorWindow.h"
#include "ops/workers/TMMThreadAutoUpdate.h"
#include "ops/workers/TMMThreadScan.h"

#include "app/settings/SettingsLocation.h"
#include "bus/ports/RememberedNetworkPorts.h"
#include "NetworkPortActions.h"
#include "app/util/FileVersion.h"
#include "app/util/ScreenPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace korven::gui {
namespace {

// How long hints stay up (the application's hint hide pause).
constexpr int kHintHidePauseMs = 10000;
// Stored window coordinates are kept to this range before the window is put on the screen: junk in the
// settings file must not overflow the placement arithmetic.
constexpr int kMaxStoredCoordinate = 1 << 20;

// The window's own controls are destroyed after the window's part of the object: none of their last
// signals (a line edit losing its focus, a list losing its rows) may reach the window's handlers then.
void detachChildren(QObject* window) {
    for (QObject* child : window->findChildren<QObject*>()) QObject::disconnect(child, nullptr, window, nullptr);
}

TRect virtualScreenRect(const QWidget* w) {
    const QScreen* s = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    const QRect v = s != nullptr ? s->virtualGeometry() : QRect(0, 0, 1024, 768);
    return {v.left(), v.top(), v.left() + v.width(), v.top() + v.height()};
}

}  // namespace

TForm1::TForm1(TForm1Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)), workerHost_(std::make_unique<WindowWorkerHost>(*this)) {
    buildControls();
    buildActions();
    buildMenus();
    FormCreate();
}

TForm1::~TForm1() {
    stopWorkers();
    if (!closeDone_) {
        // Destroyed without a close (a failed start-up): release what the window holds.
        releasePortQuietly();
    }
    detachChildren(this);
}

void TForm1::FormCreate() {
    // 2. Settings location: the per-user file, or the one beside the executable.
    ini_ = MakeSettingsComponent(options_.settingsEnvironment.value_or(CurrentSettingsEnvironment()));
    if (!options_.busLibraryFolder.empty()) BusLibrary::setSearchFolder(options_.busLibraryFolder);
    networkPorts->load(ini_);  // listed after the local ports from the first refresh on

    // 3. Lock, lists, edit state, factory defaults.
    DoEdit = false;
    session_.setFactoryDefault(TFactoryDefault{1023, 0, 1, 57143});
    OldPortNum.clear();
    OldPortOpen = false;
    RemotePortCloseAction = false;

    // 4. Platform services (port enumeration, device notices, sharing, terminator).
    platform_ = std::make_unique<PlatformLinks>(*this, options_);

    // 5. Hints stay up for 10 s.
    for (QWidget* w : findChildren<QWidget*>()) w->setToolTipDuration(kHintHidePauseMs);

    // 6. Device controls stay disabled until a port opens.
    enablePanel1Children(false);

    // 7. Port list.
    session_.forgetDeviceType();
    RefreshPortList();

    // 8. Bind the stored generation; the process ends when that fails.
    settings_ = ReadKorvenSettings(ini_);
    if (options_.startBaud) settings_.BaudText = *options_.startBaud;
    if (!SwitchProtocol(settings_.ProtocolVersion)) {
        detachChildren(this);
        throw std::runtime_error("bus library binding failed");
    }

    // 9. The other settings, each on its own.
    // The command line's port (by name or device path) goes before the stored one.
    int startPort = -1;
    if (options_.startPort)
        for (std::size_t i = 0; i < listedPorts_.size() && startPort < 0; ++i)
            if (listedPorts_[i].name == *options_.startPort || listedPorts_[i].path == *options_.startPort)
                startPort = static_cast<int>(i);
    if (startPort >= 0) {
        ComboPortNum->setCurrentIndex(startPort);
    } else if (settings_.ComPort) {
        const int i = FindPortItem(QString::fromStdString(*settings_.ComPort));
        if (i >= 0) ComboPortNum->setCurrentIndex(i);
    }
    // A port the user chose before and that is gone now stays unselected; a first start gets a default.
    bool comStored = false;
    try {
        comStored = ini_.Check(kSectionSys, kKeyCom);
    } catch (...) {
    }
    if (ComboPortNum->currentIndex() < 0 && !comStored) selectDefaultPort();
    settingBaudText_ = true;
    BaudrateComboBox->setEditText(QString::fromStdString(settings_.BaudText));
    settingBaudText_ = false;
    SetIDComboBox->setValue(settings_.Id);
    Ping2CheckBox->setChecked(settings_.AdvPing);
    TBXSETimeoutOffset->setValue(settings_.TimeoutOffset.value());
    if (TBXSETAutoUpdateInterval->setValue(settings_.AutoUpdateIntervalItem.value())) {
        // the change handler has set AutoUpdateInterval
    }
    OVER3M = settings_.Over3M;
    SysWriteButton->setVisible(settings_.SysWrite);

    // 10. Highest rate.
    SysMaxBaudrate = OVER3M ? 4000000U : 3000000U;

    // 11, 12. Caption with the version, and the rate list without OVER3M.
    formcap = windowTitle();
    const std::string caption = VersionedCaption(formcap.toStdString(), AppVersionText());
    formcap = QString::fromStdString(caption);
    if (OVER3M) {
        setWindowTitle(formcap + " [OVER3M]");
    } else {
        setWindowTitle(formcap);
        BaudrateComboBox->removeItem(0);
        BaudrateComboBox->removeItem(0);  // "4000000", "3500000" gone
        BaudrateComboBox->removeItem(1);
        BaudrateComboBox->removeItem(1);  // "2500000", "2250000" gone
        settingBaudText_ = true;
        BaudrateComboBox->setEditText(QString::fromStdString(settings_.BaudText));
        settingBaudText_ = false;
    }

    // 13. Model-choice list of the bound generation.
    FillModelChoiceList();

    // 14. Process priority raised where permitted.
    platform_->raiseProcessPriority();

    // 15.
    modifyed = false;
    CanEditCnt = 0;
    CancelCnt = 0;

    resetStatusDisplay();

    connectSession();
    connectEditing();
    connectScan();
    connectBusOperations();
    updateActionEnables();
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TForm1::FormShow() {
    // 1. Terminator control available?
    TerminatorSpTBXItem->setEnabled(platform_->terminatorAvailable());
    // 2. Geometry from "FORM"/"POS".
    TWindowGeometry g{x(), y(), width(), height()};
    try {
        ReadMainWindowGeometry(ini_, g);
    } catch (...) {
    }
    g.Left = std::clamp(g.Left, -kMaxStoredCoordinate, kMaxStoredCoordinate);
    g.Top = std::clamp(g.Top, -kMaxStoredCoordinate, kMaxStoredCoordinate);
    // Never taller than the screen: the height is not left to the screen rule alone, the window must
    // not be laid out at a height read from a broken file first.
    const TRect screen = virtualScreenRect(this);
    g.Height = std::clamp(g.Height, kMainWindowMinHeight,
                          std::max<std::int32_t>(kMainWindowMinHeight, static_cast<std::int32_t>(screen.height())));
    auto* mover = findChild<WindowMover*>(QString(), Qt::FindDirectChildrenOnly);
    mover->place({g.Left, g.Top});
    resize(kMainWindowWidth, g.Height);
    // 3. Focus: grid, then the port list.
    SG->setFocus();
    ComboPortNum->setFocus();
    // 4. Keep on the virtual screen.
    const QRect f = frameGeometry();
    const TRect r = KeepOnVirtualScreen({f.left(), f.top(), f.left() + f.width(), f.top() + f.height()}, screen, 5);
    if (r.height() != f.height()) resize(width(), static_cast<int>(r.height()) - (f.height() - height()));
    mover->place({r.Left, r.Top});
    // 5. Actions by library entries.
    updateActionEnables();
    // 6. Fall-back table of the generation.
    SelectControlTable(DXDeviceType());
}

void TForm1::FormCloseQuery() {
    // The write is guarded key by key; what failed is told with the other settings at close.
    geometryNotSaved_ = !WriteMainWindowGeometry(ini_, TWindowGeometry{x(), y(), width(), height()});
    for (auto* m : monitors_)
        if (m != nullptr) m->update(this, false);
}

void TForm1::releasePortQuietly() {
    // The Bus Log listens to the library through the handle: it lets go first, while both still exist.
    if (busLog_) busLog_->portClosed();
    emit portClosing();
    if (devid != 0 && bus_.loaded()) bus_.entries().ClosePort(devid);
    devid = 0;
}

void TForm1::FormClose() {
    if (closeDone_) return;
    closeDone_ = true;
    platform_->restoreProcessPriority();
    if (comactive()) {
        ActionPortClose->trigger();
    } else if (devid != 0 && bus_.loaded()) {
        // The port went away underneath the session: let go of the handle quietly.
        releasePortQuietly();
    }
    settings_.ProtocolVersion = VARNEL_VER;
    const QString port = selectedPortName();
    settings_.ComPort = port.isEmpty() ? std::nullopt : std::optional<std::string>(port.toStdString());
    settings_.BaudText = BaudrateComboBox->currentText().toStdString();
    settings_.Id = SetIDComboBox->value();
    settings_.AdvPing = Ping2CheckBox->isChecked();
    settings_.TimeoutOffset = TSpinItem(0, 5000, TBXSETimeoutOffset->value());
    settings_.AutoUpdateIntervalItem = TSpinItem(2, 1000, TBXSETAutoUpdateInterval->value());
    settings_.Over3M = OVER3M;
    std::vector<std::string> notSaved = WriteKorvenSettings(ini_, settings_);
    if (!networkPorts->save(ini_)) notSaved.emplace_back(ports::kKeyNetworkPorts);
    if (geometryNotSaved_) notSaved.emplace_back("POS");
    if (!notSaved.empty()) {
        QString keys;
        for (const std::string& key : notSaved) keys += (keys.isEmpty() ? "" : ", ") + QString::fromStdString(key);
        ShowError(this, "The settings could not all be saved to " + QString::fromStdString(ini_.FileName()) +
                            ".\nNot saved: " + keys + ".");
    }
    stopWorkers();
    bus_.unload();
    platform_->shutdown();
}

void TForm1::closeEvent(QCloseEvent* e) {
    FormCloseQuery();
    FormClose();
    e->accept();
}

// Moves are kept on the virtual screen by the window's WindowMover.
void TForm1::moveEvent(QMoveEvent* e) { QMainWindow::moveEvent(e); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DeviceListColumnListBox) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            DeviceListDeleteSelected();
            return true;
        }
        if (event->type() == QEvent::KeyPress && DeviceListKey(static_cast<QKeyEvent*>(event)->key())) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace korven::gui
