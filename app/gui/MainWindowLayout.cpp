// The main window's controls, actions and menus as designed.
#include "MainWindow.h"
#include "GenerationNotice.h"
#include "PlotActions.h"
#include "RobotViewActions.h"
#include "bus/ports/PortEventText.h"
#include "ServoActions.h"
#include "SettingsBackupActions.h"
#include "DiscoveryActions.h"
#include "NetworkPortActions.h"
#include "SpinMenuItem.h"
#include "app/widgets/WindowMover.h"
#include "app/util/Rounding.h"
#include "grid/widgets/GridFindBar.h"

#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace korven::gui {
namespace {

// Builds the window's widgets, actions and menus and connects them. The constructor calls
// buildControls, buildActions and buildMenus in that order, because the actions label and connect
// buttons that must exist, and the menus hang on Panel1 and SG. The port, read and reset buttons
// do no work themselves: a click triggers a QAction, whose handler does the rest. FormCreate runs
// afterwards and puts the stored settings into these controls.
const char* const kDesignedBaudItems[] = {"4000000", "3500000", "3000000", "2500000", "2250000", "2000000", "1500000",
                                          "1000000", "500000",  "400000",  "250000",  "200000",  "125000",  "117647",
                                          "100000",  "80000",   "62500",   "57143",   "50000",   "40000",   "38462",
                                          "25000",   "20000",   "12500",   "10000",   "8000",    "7843"};

QLabel* lamp(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(14, 14);
    // With the background filled automatically, the label paints its palette's background colour,
    // so changing the palette is enough to recolour the lamp.
    l->setAutoFillBackground(true);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

}  // namespace

void TForm1::buildControls() {
    setWindowTitle("Korven Configurator");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumWidth(560);
    setMaximumWidth(560);
    setMinimumHeight(500);
    resize(560, 600);

    auto* central = new QWidget(this);
    central->setObjectName("FormBody");
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    Panel5 = new QWidget(central);
    Panel5->setObjectName("Panel5");
    auto* top = new QHBoxLayout(Panel5);
    top->setContentsMargins(0, 0, 0, 0);
    ComboPortNum = new QComboBox(Panel5);
    ComboPortNum->setObjectName("ComboPortNum");
    auto* portView = new QTreeView(ComboPortNum);
    portView->setHeaderHidden(true);
    portView->setRootIsDecorated(false);
    portView->setAllColumnsShowFocus(true);
    portView->header()->setMinimumSectionSize(1);  // the columns are as wide as their texts need
    ComboPortNum->setView(portView);
    ComboPortNum->setMinimumWidth(110);
    BaudrateComboBox = new QComboBox(Panel5);
    BaudrateComboBox->setObjectName("BaudrateComboBox");
    BaudrateComboBox->setEditable(true);
    BaudrateComboBox->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : kDesignedBaudItems) BaudrateComboBox->addItem(item);
    BaudrateComboBox->setMinimumWidth(100);
    PortOpenButton = new QPushButton(Panel5);
    PortOpenButton->setObjectName("PortOpenButton");
    PortOpenButton->setCheckable(true);
    Label12 = new QLabel(QString::fromUtf8(ports::kPortEventCleared.data()), Panel5);
    Label12->setObjectName("Label12");
    QFont bold = Label12->font();
    bold.setBold(true);
    Label12->setFont(bold);
    top->addWidget(ComboPortNum);
    top->addWidget(BaudrateComboBox);
    top->addWidget(PortOpenButton);
    top->addWidget(Label12, 1);
    outer->addWidget(Panel5);

    Panel2 = new QWidget(central);
    Panel2->setObjectName("Panel2");
    auto* middle = new QHBoxLayout(Panel2);
    middle->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(Panel2);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(190);
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);

    auto* lamps = new QHBoxLayout();
    JvPanel1 = new QLabel(Panel1);
    JvPanel1->setObjectName("JvPanel1");
    JvPanel1->setFixedSize(22, 14);
    JvPanel1->setAutoFillBackground(true);
    lamps->addWidget(JvPanel1);
    for (int k = 7; k >= 0; --k) {
        MMLED[static_cast<std::size_t>(k)] = lamp(Panel1, QString("MMLED%1").arg(k));
        lamps->addWidget(MMLED[static_cast<std::size_t>(k)]);
    }
    lamps->addStretch(1);
    left->addLayout(lamps);

    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel("ID", Panel1), 0, 0);
    SetIDComboBox = new QSpinBox(Panel1);
    SetIDComboBox->setObjectName("SetIDComboBox");
    SetIDComboBox->setRange(0, 255);
    SetIDComboBox->setValue(1);
    grid->addWidget(SetIDComboBox, 0, 1);
    ScanButton = new QPushButton(Panel1);
    ScanButton->setObjectName("ScanButton");
    ScanButton->setCheckable(true);
    AutoUpdateButton = new QPushButton(Panel1);
    AutoUpdateButton->setObjectName("AutoUpdateButton");
    AutoUpdateButton->setCheckable(true);
    ReadAllButton = new QPushButton(Panel1);
    ReadAllButton->setObjectName("ReadAllButton");
    ResetButton = new QPushButton(Panel1);
    ResetButton->setObjectName("ResetButton");
    Ping2CheckBox = new QCheckBox("Adv. Ping", Panel1);
    Ping2CheckBox->setObjectName("Ping2CheckBox");
    SysWriteButton = new QPushButton("SysWrite", Panel1);
    SysWriteButton->setObjectName("SysWriteButton");
    SysWriteButton->setVisible(false);
    grid->addWidget(ScanButton, 1, 0);
    grid->addWidget(Ping2CheckBox, 1, 1);
    grid->addWidget(ReadAllButton, 2, 0);
    grid->addWidget(AutoUpdateButton, 2, 1);
    grid->addWidget(ResetButton, 3, 0);
    grid->addWidget(SysWriteButton, 3, 1);
    left->addLayout(grid);

    DeviceListColumnListBox = new QTreeWidget(Panel1);
    DeviceListColumnListBox->setObjectName("DeviceListColumnListBox");
    DeviceListColumnListBox->setColumnCount(3);
    DeviceListColumnListBox->setHeaderHidden(true);
    DeviceListColumnListBox->setRootIsDecorated(false);
    // Every column at least as designed and as wide as its widest text, whoever adds or changes rows.
    const auto fitDeviceColumns = [list = DeviceListColumnListBox] {
        static constexpr int kDesignedWidths[] = {25, 85, 60};
        const QAbstractItemView* view = list;  // the size hint is public on the view's interface
        for (int c = 0; c < 3; ++c) list->setColumnWidth(c, std::max(kDesignedWidths[c], view->sizeHintForColumn(c)));
    };
    fitDeviceColumns();
    QAbstractItemModel* devices = DeviceListColumnListBox->model();
    // Bound to the window, which detaches its children before they go: the list's model resets while the
    // list is being destroyed.
    connect(devices, &QAbstractItemModel::rowsInserted, this, fitDeviceColumns);
    connect(devices, &QAbstractItemModel::rowsRemoved, this, fitDeviceColumns);
    connect(devices, &QAbstractItemModel::dataChanged, this, fitDeviceColumns);
    left->addWidget(DeviceListColumnListBox, 1);
    middle->addWidget(Panel1);

    // The grid, with its find box above it (shown by Ctrl+F in the grid).
    auto* gridPane = new QWidget(Panel2);
    gridPane->setObjectName("GridPane");
    auto* gridColumn = new QVBoxLayout(gridPane);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(2);
    SG = new ControlTableGrid(gridPane);
    SG->setObjectName("SG");
    SGFindBar = new GridFindBar(*SG, gridPane);
    gridColumn->addWidget(SGFindBar);
    gridColumn->addWidget(SG, 1);
    middle->addWidget(gridPane, 1);
    outer->addWidget(Panel2, 1);
    setCentralWidget(central);

    HTMLStatusBar1 = new QStatusBar(this);
    HTMLStatusBar1->setObjectName("HTMLStatusBar1");
    StatusPanel0 = new QLabel(HTMLStatusBar1);
    StatusPanel0->setMinimumWidth(160);
    StatusPanel1 = new QProgressBar(HTMLStatusBar1);
    StatusPanel1->setRange(0, 100);
    StatusPanel1->setValue(0);
    StatusPanel1->setTextVisible(false);
    HTMLStatusBar1->addWidget(StatusPanel0);
    HTMLStatusBar1->addWidget(StatusPanel1, 1);
    NotAnsweringLabel = new QLabel(HTMLStatusBar1);
    NotAnsweringLabel->setObjectName("NotAnsweringLabel");
    NotAnsweringLabel->setStyleSheet(
        "QLabel { background: #c00000; color: white; font-weight: bold; padding: 0 6px; }");
    NotAnsweringLabel->hide();
    // The progress bar gives the room the label needs at the window's opening size.
    StatusPanel1->setMinimumWidth(40);
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, StatusPanel1->sizePolicy().verticalPolicy());
    HTMLStatusBar1->addPermanentWidget(NotAnsweringLabel);
    setStatusBar(HTMLStatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    Timer1->setSingleShot(false);
    Timer2 = new QTimer(this);
    Timer2->setInterval(10);
    CancelTimer = new QTimer(this);
    CancelTimer->setInterval(1);

    // Dragging the window by its body, the top bar and the left panel; kept on the screen when moved.
    new WindowMover(*this, {central, Panel5, Panel1});
}

void TForm1::buildActions() {
    auto make = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        // Adding the action to the window is what makes its shortcut work, even when the action is
        // in no menu.
        addAction(a);
        return a;
    };
    ActionScanStart = make("ActionScanStart", "Scan Start");
    ActionScanStop = make("ActionScanStop", "Scan Stop");
    ActionDXReset = make("ActionDXReset", "Reset");
    ActionDXReadAll = make("ActionDXReadAll", "&Read All");
    ActionDXReadAll->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works whichever control of the window has the focus.
    ActionDXReadAll->setShortcutContext(Qt::WindowShortcut);
    ActionPortOpen = make("ActionPortOpen", "Port &Open");
    ActionPortOpenButton = make("ActionPortOpenButton", "Port &Open");
    ActionPortClose = make("ActionPortClose", "Port &Close");
    ActionPortCloseButton = make("ActionPortCloseButton", "Port &Close");
    ActionAutoUpdateStart = make("ActionAutoUpdateStart", "&Auto Update");
    ActionAutoUpdateStop = make("ActionAutoUpdateStop", "&Auto Update");

    connect(ActionPortOpen, &QAction::triggered, this, [this] { ActionPortOpenExecute(); });
    // The button's open action passes the request on to ActionPortOpen, so both ways of opening
    // share one handler. Closing differs: the button's close action has a handler of its own.
    connect(ActionPortOpenButton, &QAction::triggered, this, [this] { ActionPortOpen->trigger(); });
    connect(ActionPortClose, &QAction::triggered, this, [this] { ActionPortCloseExecute(); });
    connect(ActionPortCloseButton, &QAction::triggered, this, [this] { ActionPortCloseButtonExecute(); });

    // The button starts out bound to opening. This also gives it its first caption, as it was
    // created without text.
    bindPortButton(ActionPortOpen);
    connect(PortOpenButton, &QPushButton::clicked, this, [this] {
        // The action is looked up at the time of the click, so bindPortButton can switch the
        // button between opening and closing without touching this connection. If nothing is
        // bound, the cast gives a null pointer and the click does nothing.
        const QVariant bound = PortOpenButton->property("boundAction");
        if (auto* a = bound.value<QAction*>()) a->trigger();
    });
    ScanButton->setText(ActionScanStart->text());
    AutoUpdateButton->setText(ActionAutoUpdateStart->text());
    ReadAllButton->setText(ActionDXReadAll->text());
    ResetButton->setText(ActionDXReset->text());
    connect(ReadAllButton, &QPushButton::clicked, ActionDXReadAll, &QAction::trigger);
    connect(ResetButton, &QPushButton::clicked, ActionDXReset, &QAction::trigger);
    // The buttons follow their actions while a port is open; with the port closed the left panel stays off.
    connect(ActionDXReadAll, &QAction::changed, this,
            [this] { ReadAllButton->setEnabled(ActionDXReadAll->isEnabled() && devid != 0); });
    // QAction emits changed for its own properties, not when devid changes. The lambda reads devid
    // afresh, but runs only when the action itself has changed.
    connect(ActionDXReset, &QAction::changed, this,
            [this] { ResetButton->setEnabled(ActionDXReset->isEnabled() && devid != 0); });
}

void TForm1::bindPortButton(QAction* action) {
    // The property holds a plain pointer, so the action must live as long as it is bound. Those
    // made in buildActions are children of the window and do.
    PortOpenButton->setProperty("boundAction", QVariant::fromValue(action));
    PortOpenButton->setText(action->text());
}

void TForm1::buildMenus() {
    SpTBXPopupMenu1 = new QMenu(this);
    SpTBXPopupMenu1->setObjectName("SpTBXPopupMenu1");
    TBXSETimeoutOffset = new SpinMenuItem("Timeout Offset [ms]", 0, 5000, 1, this);
    TBXSETimeoutOffset->setObjectName("TBXSETimeoutOffset");
    TBXSETAutoUpdateInterval = new SpinMenuItem("Auto Update Interval [ms]", 2, 1000, 10, this);
    TBXSETAutoUpdateInterval->setObjectName("TBXSETAutoUpdateInterval");
    SpTBXPopupMenu1->addAction(TBXSETimeoutOffset);
    SpTBXPopupMenu1->addAction(TBXSETAutoUpdateInterval);
    TerminatorSpTBXItem = SpTBXPopupMenu1->addAction("Terminator ON");
    TerminatorSpTBXItem->setObjectName("TerminatorSpTBXItem");
    TerminatorSpTBXItem->setCheckable(true);
    TerminatorSpTBXItem->setEnabled(false);
    ProtocolMenu = SpTBXPopupMenu1->addMenu("Protocol");
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    SpTBXItem1 = ProtocolMenu->addAction("DYNAMIXEL");
    SpTBXItem2 = ProtocolMenu->addAction("DYNAMIXEL2");
    SpTBXItem3 = ProtocolMenu->addAction("DYNAMIXEL2(PRO)");
    for (QAction* a : {SpTBXItem1, SpTBXItem2, SpTBXItem3}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    connect(SpTBXItem1, &QAction::triggered, this, [this] { SpTBXItem1Click(); });
    connect(SpTBXItem2, &QAction::triggered, this, [this] { SpTBXItem2Click(); });
    connect(SpTBXItem3, &QAction::triggered, this, [this] { SpTBXItem3Click(); });
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { SpTBXPopupMenu1->popup(Panel1->mapToGlobal(p)); });

    SpTBXPopupMenu2 = new QMenu(this);
    SpTBXPopupMenu2->setObjectName("SpTBXPopupMenu2");
    SG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SG, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { SpTBXPopupMenu2->popup(SG->viewport()->mapToGlobal(p)); });
    settingsBackup = new SettingsBackupActions(*this);
    buildBusLog();
    servoActions = new ServoActions(*this);
    discovery = new DiscoveryActions(*this);
    plotActions = new PlotActions(*this);
    robotView = new RobotViewActions(*this);
    SpTBXPopupMenu1->insertAction(nullptr, robotView->ActionRobotView);  // beside "Bus Log"
    // A robot file opened in "Robot..." names the Robot View's rows and joints.
    connect(discovery, &DiscoveryActions::robotFileOpened, this, [this] {
        if (const ops::RobotFile* file = discovery->robotFile()) robotView->setRobotFile(*file);
    });
    generationNotice = new GenerationNotice(*this);
    networkPorts = new NetworkPortActions(*this);

    connect(TBXSETimeoutOffset, &SpinMenuItem::valueChanged, this, [this](double v) {
        if (comactive()) bus_.entries().SetTimeOutOffset(devid, static_cast<std::int32_t>(RoundHalfAway(v)));
    });
    connect(TBXSETAutoUpdateInterval, &SpinMenuItem::valueChanged, this,
            [this](double v) { AutoUpdateInterval = static_cast<std::int32_t>(RoundHalfAway(v)); });
}

}  // namespace korven::gui
