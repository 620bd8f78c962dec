#include "DiscoveryActions.h"

#include "AssignDialog.h"
#include "DiscoveryDialog.h"
#include "MainWindow.h"
#include "SettingsBackupActions.h"
#include "app/widgets/Dialogs.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace korven::gui {

DiscoveryActions::DiscoveryActions(TForm1& window) : QObject(&window), w_(window) {
    ActionFindDevices = new QAction("Find Devices...", &window);
    ActionFindDevices->setObjectName("ActionFindDevices");
    // Ctrl+F finds items in the grid.
    ActionFindDevices->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ActionFindDevices->setShortcutContext(Qt::WindowShortcut);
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
    connect(ActionFindDevices, &QAction::triggered, this, [this] { actionFindDevicesExecute(); });
    connect(ActionAssignIds, &QAction::triggered, this, [this] { actionAssignIdsExecute(); });
}

DiscoveryDialog* DiscoveryActions::findDialog() const { return find_; }
AssignDialog* DiscoveryActions::assignDialog() const { return assign_; }

bool DiscoveryActions::releasePort() {
    if (find_ || assign_) return false;
    if (w_.settingsBackup && w_.settingsBackup->busy()) {
        ShowWarning(&w_, "Wait until the settings are saved or restored.");
        return false;
    }
    if (w_.ComboPortNum->currentIndex() < 0) {
        ShowWarning(&w_, "Choose a port first.");
        return false;
    }
    if (w_.scanRunning()) w_.ActionScanStop->trigger();
    w_.ActionAutoUpdateStop->trigger();
    if (w_.devid != 0) w_.ActionPortClose->trigger();
    return true;
}

void DiscoveryActions::actionFindDevicesExecute() {
    if (!releasePort()) return;
    const int sel = w_.ComboPortNum->currentIndex();
    auto* dialog = new DiscoveryDialog(w_.ComboPortNum->itemText(sel),
                                       w_.ComboPortNum->itemData(sel, Qt::UserRole).toString(), &w_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    find_ = dialog;
    connect(dialog, &DiscoveryDialog::deviceChosen, this,
            [this](int generation, std::uint32_t rate, int id) { openDevice(generation, rate, id); });
    dialog->open();
}

void DiscoveryActions::actionAssignIdsExecute() {
    bool ok = false;
    const uint rate = w_.BaudrateComboBox->currentText().toUInt(&ok);
    if (!ok || rate < 200) {
        ShowWarning(&w_, "'" + w_.BaudrateComboBox->currentText() + "' is not a valid integer value");
        return;
    }
    if (w_.VARNEL_VER < 1) {
        ShowWarning(&w_, "Choose a protocol first.");
        return;
    }
    if (!releasePort()) return;
    const int sel = w_.ComboPortNum->currentIndex();
    auto* dialog = new AssignDialog(w_.ComboPortNum->itemText(sel),
                                    w_.ComboPortNum->itemData(sel, Qt::UserRole).toString(), w_.VARNEL_VER, rate, &w_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    assign_ = dialog;
    dialog->open();
}

void DiscoveryActions::openDevice(int generation, std::uint32_t rate, int id) {
    if (w_.devid != 0) w_.ActionPortClose->trigger();
    if (generation != w_.VARNEL_VER) {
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
