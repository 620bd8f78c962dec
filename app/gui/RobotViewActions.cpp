#include "RobotViewActions.h"

#include "MainWindow.h"
#include "PlotActions.h"

#include "monitors/robotview/RobotViewWindow.h"
#include "ops/watch/WatchItem.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QKeySequence>
#include <QTreeWidgetItem>

#include <algorithm>

namespace korven::gui {

RobotViewActions::RobotViewActions(TForm1& window) : QObject(&window), w_(window) {
    setObjectName("RobotViewActions");
    ActionRobotView = new QAction("Robot View", &window);
    ActionRobotView->setObjectName("ActionRobotView");
    ActionRobotView->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    ActionRobotView->setShortcutContext(Qt::WindowShortcut);
    window.addAction(ActionRobotView);
    connect(ActionRobotView, &QAction::triggered, this, [this] { showWindow(); });
    connect(&window, &TForm1::portClosing, this, [this] { stop(); });
    // The device list's rows are the window's (unless a robot file is open).
    QAbstractItemModel* list = window.DeviceListColumnListBox->model();
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(list, signal, this, [this] {
            if (window_) window_->deviceListChanged();
        });
    // Shown while the port opens again: its devices are read at once.
    connect(&window, &TForm1::portOpened, this, [this] {
        if (window_ && window_->isVisible()) window_->start();
    });
}

RobotViewActions::~RobotViewActions() = default;

void RobotViewActions::makeWindow() {
    if (!window_) window_ = std::make_unique<monitors::RobotViewWindow>(*this);
}

void RobotViewActions::showWindow() {
    makeWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Shown already: the devices listed now (a scan since) are read again.
    if (!window_->running()) window_->start();
}

void RobotViewActions::setRobotFile(const ops::RobotFile& file) {
    makeWindow();
    window_->setRobotFile(file);
}

void RobotViewActions::clearRobotFile() {
    if (window_) window_->clearRobotFile();
}

void RobotViewActions::stop() {
    if (window_) window_->stop();
}

BusLock& RobotViewActions::busLock() { return w_.busLock(); }
const BusEntries& RobotViewActions::busEntries() const { return w_.busEntries(); }
VarnelHandle RobotViewActions::devid() const { return w_.devid; }
int RobotViewActions::generation() const { return w_.VARNEL_VER; }
bool RobotViewActions::over3m() const { return w_.OVER3M; }
std::uint32_t RobotViewActions::rate() const { return w_.COMUserBaudrate; }

std::vector<int> RobotViewActions::listedDevices() const {
    std::vector<int> ids;
    for (const DeviceListRow& row : w_.deviceListRows()) {
        bool ok = false;
        const int id = QString::fromStdString(row.id).toInt(&ok);
        if (!ok || id < 0 || id > 253) continue;
        if (!row.rate.empty() && QString::fromStdString(row.rate).toUInt() != w_.COMUserBaudrate) continue;
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void RobotViewActions::selectDevice(int id) {
    if (!w_.comactive()) return;
    QTreeWidget* list = w_.DeviceListColumnListBox;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0).toInt() != id || item->text(2).toUInt() != w_.COMUserBaudrate) continue;
        list->setCurrentItem(item);
        w_.DeviceListColumnListBoxClick();
        return;
    }
    // Not listed (a robot file's device): the ID box and a Read All, as a user would.
    if (w_.SetIDComboBox->value() != id) w_.SetIDComboBox->setValue(id);
    w_.ActionDXReadAll->trigger();
}

void RobotViewActions::plotItem(int id, int address) {
    if (w_.SetIDComboBox->value() != id) selectDevice(id);
    if (w_.SetIDComboBox->value() != id) return;
    const auto item = ops::ItemAt(w_.MemMapInfo(), address);
    if (!item) return;
    w_.plotActions->plotItems({*item});
    if (!w_.AssignedMMThreadAutUpdate()) w_.ActionAutoUpdateStart->trigger();
}

QWidget* RobotViewActions::mainWidget() { return &w_; }

}  // namespace korven::gui
