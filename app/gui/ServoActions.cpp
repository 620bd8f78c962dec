#include "ServoActions.h"

#include "MainWindow.h"
#include "TargetDevice.h"
#include "app/widgets/Dialogs.h"
#include "catalogue/ModelTable.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/servo/ServoRows.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

namespace korven::gui {
namespace {

// The device restarts after its answer; it takes this long before it answers again.
constexpr int kRestartMs = 1000;

// A widget does not know which nested layout places it, so every grid below the window is
// searched. Gives null when no grid holds the widget directly.
QGridLayout* layoutHolding(QWidget& window, QWidget* widget) {
    for (QGridLayout* g : window.findChildren<QGridLayout*>())
        if (g->indexOf(widget) >= 0) return g;
    return nullptr;
}

std::optional<ServoResetScope> askResetScope(QWidget* parent, const QString& device) {
    QMessageBox box(QMessageBox::Question, "Reset",
                    "Which parameters go back to the factory settings?", QMessageBox::Cancel, parent);
    box.setInformativeText(device + ": torque goes off and the joint goes limp.");
    QPushButton* all = box.addButton("All", QMessageBox::AcceptRole);
    QPushButton* butId = box.addButton("All but ID", QMessageBox::AcceptRole);
    QPushButton* butIdRate = box.addButton("All but ID and rate", QMessageBox::AcceptRole);
    all->setAccessibleName("Reset all parameters");
    butId->setAccessibleName("Reset all parameters but the ID");
    butIdRate->setAccessibleName("Reset all parameters but the ID and the rate");
    // Enter cancels: a reset is chosen by its own button.
    box.setDefaultButton(QMessageBox::Cancel);
    box.button(QMessageBox::Cancel)->setFocus();
    box.exec();
    if (box.clickedButton() == all) return ServoResetScope::All;
    if (box.clickedButton() == butId) return ServoResetScope::AllButId;
    if (box.clickedButton() == butIdRate) return ServoResetScope::AllButIdAndRate;
    return std::nullopt;
}

}  // namespace

ServoActions::ServoActions(TForm1& window) : QObject(&window), w_(window) {
    setObjectName("ServoActions");
    ActionDXReboot = new QAction("Reboot", &w_);
    ActionDXReboot->setObjectName("ActionDXReboot");
    w_.addAction(ActionDXReboot);
    RebootButton = new QPushButton(ActionDXReboot->text(), w_.ResetButton->parentWidget());
    RebootButton->setObjectName("RebootButton");
    RebootButton->setAccessibleName("Reboot the device");
    RebootButton->setToolTip("Restart the selected Protocol 2.0 device (clears a hardware error)");
    if (QGridLayout* grid = layoutHolding(w_, w_.ResetButton)) {
        // Beside Reset; the SysWrite button, shown only on request, moves a row down.
        grid->removeWidget(w_.SysWriteButton);
        grid->addWidget(RebootButton, 3, 1);
        grid->addWidget(w_.SysWriteButton, 4, 1);
    }
    connect(RebootButton, &QPushButton::clicked, ActionDXReboot, &QAction::trigger);
    connect(ActionDXReboot, &QAction::triggered, this, [this] { actionDXRebootExecute(); });
    connect(ActionDXReboot, &QAction::changed, this,
            [this] { RebootButton->setEnabled(ActionDXReboot->isEnabled() && w_.devid != 0); });
    // Reboot follows Read All (off during a scan) and the protocol generation.
    connect(w_.ActionDXReadAll, &QAction::changed, this, [this] { updateEnabled(); });
    connect(w_.ActionDXReset, &QAction::changed, this, [this] { updateEnabled(); });

    HardwareErrorPanel = new QLabel(w_.HTMLStatusBar1);
    HardwareErrorPanel->setObjectName("HardwareErrorPanel");
    HardwareErrorPanel->setStyleSheet("color: rgb(192, 0, 0); font-weight: bold;");
    HardwareErrorPanel->setVisible(false);
    w_.HTMLStatusBar1->addPermanentWidget(HardwareErrorPanel);

    chooseResetScope = [this] { return askResetScope(&w_, TargetDeviceName(w_)); };
    updateEnabled();
}

void ServoActions::updateEnabled() {
    const bool on = w_.ActionDXReadAll->isEnabled() && w_.devid != 0 && (w_.VARNEL_VER == 2 || w_.VARNEL_VER == 3) &&
                    !w_.scanRunning();
    ActionDXReboot->setEnabled(on);
    // Set directly as well, because an action whose state stays the same emits no change signal
    // and the button would keep its old state.
    RebootButton->setEnabled(on);
}

void ServoActions::actionDXRebootExecute() {
    if (!w_.comactive() || (w_.VARNEL_VER != 2 && w_.VARNEL_VER != 3) || w_.scanRunning()) return;
    const bool wasRunning = w_.AssignedMMThreadAutUpdate();
    w_.ActionAutoUpdateStop->trigger();
    const auto target = static_cast<std::uint8_t>(w_.SetIDComboBox->value());
    const QString device = QString("device %1").arg(target);
    if (ConfirmOkCancel(&w_,
                        "Reboot " + device + "?\n\nThe device restarts: torque goes off and a hardware error is cleared.",
                        Consequence{TargetDeviceName(w_) + " restarts: the joint goes limp until torque is switched on "
                                                           "again."}) != dbOK) {
        if (wasRunning) w_.ActionAutoUpdateStart->trigger();
        return;
    }
    ServoInstructionResult r;
    {
        BusLockHold hold(w_.busLock());
        w_.SetCommIndicator("Sending", QColor(255, 255, 0));
        r = RebootServo(w_.busEntries(), w_.devid, target);
        w_.ShowDeviceStatus(r.status);
    }
    if (!r.ok) {
        ShowError(&w_, r.answered ? "The " + device + " refused the reboot." : "Cannot reboot " + device + ".");
        return;
    }
    w_.blockingSleep(kRestartMs);
    w_.ActionDXReadAll->trigger();
    if (wasRunning) w_.ActionAutoUpdateStart->trigger();
}

QString ServoActions::hardwareErrorText() const {
    const ServoModel* servo = ServoFactsOf(w_.VARNEL_VER, w_.MemMapInfo().deviceType);
    if (!servo || w_.DXMemoryMap().ModelNumber() != servo->number) return {};
    const std::string words = ServoHardwareErrorWords(
        *servo, std::span<const std::uint8_t>(w_.DXMemoryMap().bytes.data(), static_cast<std::size_t>(servo->tableSize())));
    if (words.empty()) return {};
    return QString("Device %1 (%2): hardware error: %3")
        .arg(w_.DXMemoryMap()[static_cast<std::size_t>(DeviceOf(w_.VARNEL_VER, w_.MemMapInfo().deviceType).identity.idAddress)])
        .arg(QString::fromStdString(servo->name), QString::fromStdString(words));
}

void ServoActions::deviceDataApplied() {
    updateEnabled();  // the port's handle is known by the first bytes of a device
    const QString text = hardwareErrorText();
    // The status bar is narrow: the words there, the device with them in the tip.
    HardwareErrorPanel->setText(text.isEmpty() ? QString() : text.mid(text.indexOf("hardware error: ")).replace(0, 1, "H"));
    HardwareErrorPanel->setToolTip(text);
    HardwareErrorPanel->setAccessibleName(text.isEmpty() ? QString("No hardware error") : text);
    HardwareErrorPanel->setVisible(!text.isEmpty());
    if (!ServoFactsOf(w_.VARNEL_VER, w_.MemMapInfo().deviceType) ||
        w_.DXMemoryMap().ModelNumber() != w_.MemMapInfo().deviceType)
        return;
    // The device's rows in the list: red with the error in words as their tip, or back to normal.
    const QString id = QString::number(w_.DXMemoryMap()[static_cast<std::size_t>(DeviceOf(w_.VARNEL_VER, w_.MemMapInfo().deviceType).identity.idAddress)]);
    const QString name = QString::fromUtf8(LookupModelName(w_.MemMapInfo().deviceType).data(),
                                           static_cast<qsizetype>(LookupModelName(w_.MemMapInfo().deviceType).size()));
    QTreeWidget* list = w_.DeviceListColumnListBox;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0) != id || item->text(1) != name) continue;
        for (int c = 0; c < list->columnCount(); ++c) {
            item->setForeground(c, text.isEmpty() ? QBrush() : QBrush(QColor(192, 0, 0)));
            item->setToolTip(c, text);
        }
        item->setData(1, Qt::AccessibleDescriptionRole, text);
    }
}

std::optional<ServoResetScope> ServoActions::resetScopeFor(std::uint16_t model, bool& cancelled) {
    cancelled = false;
    if (!ServoFactsOf(w_.VARNEL_VER, model)) return std::nullopt;
    const auto scope = chooseResetScope ? chooseResetScope() : std::optional(ServoResetScope::All);
    if (!scope) cancelled = true;
    return scope;
}

}  // namespace korven::gui
