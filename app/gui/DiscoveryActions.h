#pragma once
// "Find Devices..." (Ctrl+Shift+F), "Assign IDs..." and "Robot..." in the device list's menu. The dialogs talk to the
// port directly, so the window's own use of it ends first (scan, auto update, open port; a plot recording
// stops and says why). When the dialog closes the window gets back what it had: the port open at its rate,
// the device list, the target device read, the auto update running. A device chosen in "Find Devices" is
// set up instead as a user would by hand (protocol, rate, port open, target ID, Read All), with every
// device found at that protocol in the device list.

#include <QObject>
#include <QPointer>

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QAction;
class QPushButton;

#include "ops/robot/RobotFile.h"

namespace korven::discovery {
struct DiscoveredDevice;
}

namespace korven::gui {

class TForm1;
class DiscoveryDialog;
class AssignDialog;
class RobotDialog;

class DiscoveryActions : public QObject {
    Q_OBJECT
public:
    explicit DiscoveryActions(TForm1& window);

    QAction* ActionFindDevices = nullptr;
    QAction* ActionAssignIds = nullptr;
    QAction* ActionRobot = nullptr;

    void actionFindDevicesExecute();
    void actionAssignIdsExecute();
    void actionRobotExecute();
    // The window on a device as if the user had set it by hand.
    void openDevice(int generation, std::uint32_t rate, int id);
    QPushButton* FindDevicesButton = nullptr;  // beside the scan controls
    QPushButton* RobotButton = nullptr;        // beside "Find Devices..."

    DiscoveryDialog* findDialog() const;
    AssignDialog* assignDialog() const;
    RobotDialog* robotDialog() const;
    // The robot file last opened or created in "Robot...", while the window runs (its joint names, for
    // views that show them); nullptr before one is.
    const ops::RobotFile* robotFile() const { return robotFile_ ? &*robotFile_ : nullptr; }
    const QString& robotFilePath() const { return robotFilePath_; }

signals:
    // A robot file was opened or created in "Robot..." (robotFile() has it).
    void robotFileOpened(const QString& path);

private:
    // What a dialog takes from the window and gives back when it closes.
    struct Taken {
        bool portOpen = false;
        QString rateText;
        int id = 1;
        bool deviceRead = false;
        bool autoUpdate = false;
        std::vector<std::vector<QString>> listRows;
    };

    // Ends the window's use of the port; false (with a message) when the port cannot be handed over.
    bool releasePort(const QString& dialogName);
    // The window as it was before the dialog, once it has closed without a device chosen.
    void giveBack();
    // The found devices of a protocol, in the device list.
    void listFound(const std::vector<discovery::DiscoveredDevice>& found, int generation);

    TForm1& w_;
    QPointer<DiscoveryDialog> find_;
    QPointer<AssignDialog> assign_;
    QPointer<RobotDialog> robot_;
    std::optional<Taken> taken_;
    std::optional<ops::RobotFile> robotFile_;
    QString robotFilePath_;
};

}  // namespace korven::gui
