/*
 * Lends the window's port to one of three dialogs and puts the window back afterwards.
 * releasePort() saves the window's state in taken_ and then closes the port; when the dialog
 * closes without a choice, giveBack() uses that state up. A chosen device drops it instead, and
 * openDevice() sets the window up anew. The window is driven through its own actions and controls,
 * and a devid of 0 after an attempt to open means the port did not open.
 */
#include "DiscoveryActions.h"

#include "AssignDialog.h"
#include "DiscoveryDialog.h"
#include "MainWindow.h"
#include "PlotActions.h"
#include "RobotDialog.h"
#include "SettingsBackupActions.h"
#include "app/widgets/Dialogs.h"
#include "catalogue/ModelTable.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <tuple>
#include <utility>

namespace korven::gui {
namespace {

// Puts `widgets` on a row of their own right under the row of `above` in the grid layout of `window` that
// holds it, sharing its columns (in the grid's columns when there are as many); the rows below move down one.
void insertRowBelow(QWidget& window, QWidget* above, const std::vector<QWidget*>& widgets) {
    // The first grid that holds `above` directly is changed and the search ends there. If none
    // does, the widgets are not placed in a layout.
    for (QGridLayout* g : window.findChildren<QGridLayout*>()) {
        const int at = g->indexOf(above);
        if (at < 0) continue;
        int r0 = 0, column = 0, rows = 0, columns = 0;
        g->getItemPosition(at, &r0, &column, &rows, &columns);
        std::vector<std::tuple<QLayoutItem*, int, int, int, int>> below;
        // takeAt() shifts the indexes after the one taken, so the loop runs from the end to keep
        // those still to come valid.
        for (int i = g->count() - 1; i >= 0; --i) {
            int r = 0, c = 0, rs = 0, cs = 0;
            g->getItemPosition(i, &r, &c, &rs, &cs);
            if (r > r0) below.emplace_back(g->takeAt(i), r, c, rs, cs);
        }
        for (auto& [item, r, c, rs, cs] : below) g->addItem(item, r + 1, c, rs, cs);
        // `widgets` must hold at least one entry, as its size divides the column count.
        const int n = static_cast<int>(widgets.size());
        const int columnCount = std::max(1, g->columnCount());
        // Two buttons in a grid of 4 columns span 2 each, starting at columns 0 and 2. With 3
        // columns they cannot share evenly, so a nested row across the whole width splits the
        // space instead.
        if (columnCount % n == 0) {
            for (int i = 0; i < n; ++i) g->addWidget(widgets[static_cast<std::size_t>(i)], r0 + 1, i * columnCount / n, 1, columnCount / n);
        } else {
            auto* row = new QHBoxLayout;
            for (QWidget* w : widgets) row->addWidget(w, 1);
            g->addLayout(row, r0 + 1, 0, 1, columnCount);
        }
        return;
    }
}

}  // namespace

// The window must already have Panel1, ScanButton and, if it is to have one, settingsBackup.
// Without the latter the menu entries are left out, and the shortcut and buttons still reach their
// actions.
DiscoveryActions::DiscoveryActions(TForm1& window) : QObject(&window), w_(window) {
    ActionFindDevices = new QAction("Find Devices...", &window);
    ActionFindDevices->setObjectName("ActionFindDevices");
    // Ctrl+F finds items in the grid.
    ActionFindDevices->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ActionFindDevices->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works once its action belongs to a widget; being in a popup menu alone would tie
    // it to that menu.
    window.addAction(ActionFindDevices);
    ActionAssignIds = new QAction("Assign IDs...", &window);
    ActionAssignIds->setObjectName("ActionAssignIds");
    window.addAction(ActionAssignIds);
    if (window.settingsBackup) {
        QMenu* menu = window.settingsBackup->DeviceListPopupMenu;
        menu->addSeparator();
        menu->addAction(ActionFindDevices);
        menu->addAction(ActionAssignIds);
    }
    ActionRobot = new QAction("Robot...", &window);
    ActionRobot->setObjectName("ActionRobot");
    window.addAction(ActionRobot);
    if (window.settingsBackup) window.settingsBackup->DeviceListPopupMenu->addAction(ActionRobot);
    connect(ActionFindDevices, &QAction::triggered, this, [this] { actionFindDevicesExecute(); });
    connect(ActionAssignIds, &QAction::triggered, this, [this] { actionAssignIdsExecute(); });
    connect(ActionRobot, &QAction::triggered, this, [this] { actionRobotExecute(); });

    // Where a first look goes: under the scan controls, usable before any port is open.
    FindDevicesButton = new QPushButton(ActionFindDevices->text(), window.Panel1);
    FindDevicesButton->setObjectName("FindDevicesButton");
    FindDevicesButton->setProperty(kEnabledWithoutPort, true);
    FindDevicesButton->setToolTip("Search the chosen port at every protocol and common rate, and open a device found ("
                                  + ActionFindDevices->shortcut().toString(QKeySequence::NativeText) + ")");
    FindDevicesButton->setAccessibleName("Find devices on the port");
    RobotButton = new QPushButton(ActionRobot->text(), window.Panel1);
    RobotButton->setObjectName("RobotButton");
    RobotButton->setProperty(kEnabledWithoutPort, true);
    RobotButton->setToolTip("Check the bus against a robot file, or set it up from one");
    RobotButton->setAccessibleName("Robot file of the port");
    insertRowBelow(window, window.ScanButton, {FindDevicesButton, RobotButton});
    // The button triggers the action rather than calling the method, so button, menu and shortcut
    // share one path.
    connect(FindDevicesButton, &QPushButton::clicked, ActionFindDevices, &QAction::trigger);
    connect(RobotButton, &QPushButton::clicked, ActionRobot, &QAction::trigger);
}

// These pointers turn null by themselves once a dialog has closed and been deleted.
DiscoveryDialog* DiscoveryActions::findDialog() const { return find_; }
AssignDialog* DiscoveryActions::assignDialog() const { return assign_; }
RobotDialog* DiscoveryActions::robotDialog() const { return robot_; }

// Every refusal comes before the first change, so a false return leaves the window as it was.
bool DiscoveryActions::releasePort(const QString& dialogName) {
    // While one of the dialogs exists another is refused without a message, since taken_ has room
    // for one saved state.
    if (find_ || assign_ || robot_) return false;
    if (w_.settingsBackup && w_.settingsBackup->busy()) {
        ShowWarning(&w_, "Wait until the settings are saved or restored.");
        return false;
    }
    if (w_.ComboPortNum->currentIndex() < 0) {
        ShowWarning(&w_, "Choose a port first.");
        return false;
    }
    // The state is read before the actions below run, because they stop the auto update and close
    // the port that it records.
    Taken t;
    t.portOpen = w_.devid != 0;
    t.rateText = QString::number(w_.COMUserBaudrate);
    t.id = w_.SetIDComboBox->value();
    t.deviceRead = w_.DoEdit;
    t.autoUpdate = w_.AssignedMMThreadAutUpdate();
    const QTreeWidget* list = w_.DeviceListColumnListBox;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list->topLevelItem(i);
        t.listRows.push_back({it->text(0), it->text(1), it->text(2)});
    }
    taken_ = std::move(t);
    // Whatever uses the port is ended first and the port is closed last. A recording gets a reason
    // to show, such as "Find Devices needed the port."
    if (w_.scanRunning()) w_.ActionScanStop->trigger();
    w_.ActionAutoUpdateStop->trigger();
    if (w_.plotActions) w_.plotActions->endRecordings(dialogName + " needed the port.");
    if (w_.devid != 0) w_.ActionPortClose->trigger();
    return true;
}

void DiscoveryActions::giveBack() {
    if (!taken_) return;
    // taken_ is emptied before the actions run, so one saved state is restored at most once.
    const Taken t = *std::exchange(taken_, std::nullopt);
    // A port that was closed before the dialog stays closed, and one that is open by now is left
    // alone.
    if (!t.portOpen || w_.devid != 0) return;
    w_.BaudrateComboBox->setEditText(t.rateText);
    w_.ActionPortOpen->trigger();
    if (w_.devid == 0) return;  // the port-open failure has been shown
    // The rows go back once the port is open; after a failed open the list is not refilled.
    for (const auto& row : t.listRows) {
        auto* item = new QTreeWidgetItem();
        for (int c = 0; c < 3; ++c) item->setText(c, row[static_cast<std::size_t>(c)]);
        w_.DeviceListColumnListBox->addTopLevelItem(item);
    }
    // The ID is set before Read All so that the read goes to the saved device, and the auto update
    // resumes after that.
    w_.SetIDComboBox->setValue(t.id);
    if (t.deviceRead) w_.ActionDXReadAll->trigger();
    if (t.autoUpdate) w_.ActionAutoUpdateStart->trigger();
}

void DiscoveryActions::listFound(const std::vector<discovery::DiscoveredDevice>& found, int generation) {
    for (const discovery::DiscoveredDevice& d : found) {
        // The window speaks one protocol at a time, so devices found at another are left out. An
        // ID shared by several devices or one without a model has no usable row, and the model is
        // dereferenced below.
        if (d.protocol != generation || d.conflict || !d.model) continue;
        w_.insertDeviceRow({std::to_string(d.id), std::string(LookupModelName(*d.model)), std::to_string(d.rate)});
    }
}

void DiscoveryActions::actionFindDevicesExecute() {
    if (!releasePort("Find Devices")) return;
    // The index is valid here, as releasePort() refuses when no port is chosen.
    const int sel = w_.ComboPortNum->currentIndex();
    auto* dialog = new DiscoveryDialog(w_.ComboPortNum->itemText(sel),
                                       w_.ComboPortNum->itemData(sel, Qt::UserRole).toString(), &w_);
    // Deletion on close also clears the guarded pointer, which lets releasePort() accept the next
    // dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    find_ = dialog;
    connect(dialog, &DiscoveryDialog::deviceChosen, this, [this, dialog](int generation, std::uint32_t rate, int id) {
        // The auto update flag is read before taken_ is dropped. The rest of the saved state is
        // not wanted, because the window moves to the chosen device.
        const bool autoUpdate = taken_ && taken_->autoUpdate;
        taken_.reset();
        openDevice(generation, rate, id);
        if (w_.devid == 0) return;
        // The dialog has been accepted by now but can still be read, since Qt defers the deletion
        // of a closed dialog.
        listFound(dialog->found(), generation);
        if (autoUpdate) w_.ActionAutoUpdateStart->trigger();
    });
    // Closed without a device chosen (a choice accepts the dialog first, then names the device).
    connect(dialog, static_cast<void (QDialog::*)(int)>(&QDialog::finished), this, [this](int result) {
        if (result != QDialog::Accepted) giveBack();
    });
    // open() returns at once, so the outcome arrives through the signals connected above.
    dialog->open();
}

void DiscoveryActions::actionAssignIdsExecute() {
    bool ok = false;
    // Commissioning runs at the window's one protocol and rate, so both are checked before the
    // port is taken. Text that is not a number fails here with the window untouched.
    const uint rate = w_.BaudrateComboBox->currentText().toUInt(&ok);
    if (!ok || rate < 200) {
        ShowWarning(&w_, "'" + w_.BaudrateComboBox->currentText() + "' is not a valid integer value");
        return;
    }
    if (w_.VARNEL_VER < 1) {
        ShowWarning(&w_, "Choose a protocol first.");
        return;
    }
    if (!releasePort("Assign IDs")) return;
    const int sel = w_.ComboPortNum->currentIndex();
    auto* dialog = new AssignDialog(w_.ComboPortNum->itemText(sel),
                                    w_.ComboPortNum->itemData(sel, Qt::UserRole).toString(), w_.VARNEL_VER, rate, &w_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    assign_ = dialog;
    // The cast picks QDialog's signal for closing; AssignDialog's own finished() comes at the end
    // of each run. The result code is not needed, as this dialog offers nothing to accept.
    connect(dialog, static_cast<void (QDialog::*)(int)>(&QDialog::finished), this, [this, dialog] {
        // Read before giveBack(), which empties taken_.
        const bool portOpen = taken_ && taken_->portOpen;
        giveBack();
        // The devices given IDs are listed where they answer now.
        if (!portOpen || w_.devid == 0) return;
        const QTreeWidget* assigned = dialog->AssignedList;
        for (int i = 0; i < assigned->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = assigned->topLevelItem(i);
            // Column 1, the model number, is skipped: the window's row takes ID, name and rate.
            w_.insertDeviceRow({it->text(0).toStdString(), it->text(2).toStdString(), it->text(3).toStdString()});
        }
    });
    dialog->open();
}

void DiscoveryActions::actionRobotExecute() {
    if (!releasePort("Robot")) return;
    const int sel = w_.ComboPortNum->currentIndex();
    auto* dialog = new RobotDialog(w_.ComboPortNum->itemText(sel), w_.ComboPortNum->itemData(sel, Qt::UserRole).toString(), &w_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    robot_ = dialog;
    connect(dialog, &RobotDialog::fileOpened, this, [this, dialog](const QString& path) {
        const ops::RobotFile* file = dialog->file();
        // With no file to copy, the one remembered from before stays in place.
        if (file == nullptr) return;
        // The file is copied because the dialog deletes itself on closing while robotFile() must
        // go on working. Both members are set before the signal, so a receiver can read them at
        // once.
        robotFile_ = *file;
        robotFilePath_ = path;
        emit robotFileOpened(path);
    });
    connect(dialog, &RobotDialog::deviceChosen, this, [this, dialog](int generation, std::uint32_t rate, int id) {
        const bool autoUpdate = taken_ && taken_->autoUpdate;
        taken_.reset();
        openDevice(generation, rate, id);
        if (w_.devid == 0) return;
        // Entries of the robot file that have no device on the bus are passed over; the others go
        // through the same filter as a search result.
        std::vector<discovery::DiscoveredDevice> found;
        for (const ops::RobotEntry& e : dialog->entries())
            if (e.found) found.push_back(*e.found);
        listFound(found, generation);
        if (autoUpdate) w_.ActionAutoUpdateStart->trigger();
    });
    connect(dialog, static_cast<void (QDialog::*)(int)>(&QDialog::finished), this, [this](int result) {
        if (result != QDialog::Accepted) giveBack();
    });
    dialog->open();
    // The file of the last time is opened again, and the bus checked against it.
    if (!robotFilePath_.isEmpty()) dialog->openFile(robotFilePath_);
}

// The order is that of a user at the controls: port closed, protocol, rate, port opened, ID, read.
// Protocol and rate have to be in place before the port opens, and the ID before the read.
void DiscoveryActions::openDevice(int generation, std::uint32_t rate, int id) {
    if (w_.devid != 0) w_.ActionPortClose->trigger();
    if (generation != w_.VARNEL_VER) {
        // Generations 3 and 2 have their own items; any other value selects the first.
        QAction* item = generation == 3 ? w_.SpTBXItem3 : generation == 2 ? w_.SpTBXItem2 : w_.SpTBXItem1;
        item->trigger();
    }
    w_.BaudrateComboBox->setCurrentText(QString::number(rate));
    w_.ActionPortOpen->trigger();
    if (w_.devid == 0) return;  // the port-open failure has been shown
    w_.SetIDComboBox->setValue(id);
    w_.ActionDXReadAll->trigger();
}

}  // namespace korven::gui
