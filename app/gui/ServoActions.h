#pragma once
// What the window does for the Protocol 2.0 servo models of the servo facts beyond the generic table work:
// the Reboot command beside Reset (any Protocol 2.0 device), the factory reset's options, the hardware-error
// mark in the device list and the status bar.

#include "ops/core/ServoInstructions.h"

#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPushButton;

namespace korven::gui {

class TForm1;

class ServoActions : public QObject {
    Q_OBJECT
public:
    explicit ServoActions(TForm1& window);

    QAction* ActionDXReboot = nullptr;       // "Reboot"
    QPushButton* RebootButton = nullptr;     // beside "Reset"
    QLabel* HardwareErrorPanel = nullptr;    // status bar: the selected device's hardware error in words

    // The factory reset's option for a servo; nothing cancels. Tests put their own in.
    std::function<std::optional<ServoResetScope>()> chooseResetScope;

    void actionDXRebootExecute();
    // Enabled while a port is open under a Protocol 2.0 generation and no scan runs.
    void updateEnabled();
    // After bytes of the selected device arrived: the hardware-error mark of the list row and the status bar.
    void deviceDataApplied();

    // Factory reset: the option of a servo model (asked), or nothing for the other devices (the library's
    // reset). Sets `cancelled` when the user cancelled.
    std::optional<ServoResetScope> resetScopeFor(std::uint16_t model, bool& cancelled);

    // The hardware-error text of the selected device; empty when none.
    QString hardwareErrorText() const;

private:
    TForm1& w_;
};

}  // namespace korven::gui
