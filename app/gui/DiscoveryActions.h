#pragma once
// "Find Devices..." (Ctrl+Shift+F) and "Assign IDs..." in the device list's menu. Both dialogs talk to the
// port directly, so the window's own use of it ends first (scan, auto update, open port). A device
// chosen in "Find Devices" is then set up as a user would by hand: protocol, rate, port open, target ID,
// Read All.

#include <QObject>
#include <QPointer>

#include <cstdint>

class QAction;

namespace korven::gui {

class TForm1;
class DiscoveryDialog;
class AssignDialog;

class DiscoveryActions : public QObject {
    Q_OBJECT
public:
    explicit DiscoveryActions(TForm1& window);

    QAction* ActionFindDevices = nullptr;
    QAction* ActionAssignIds = nullptr;

    void actionFindDevicesExecute();
    void actionAssignIdsExecute();
    // The window on a device as if the user had set it by hand.
    void openDevice(int generation, std::uint32_t rate, int id);

    DiscoveryDialog* findDialog() const;
    AssignDialog* assignDialog() const;

private:
    // Ends the window's use of the port; false (with a message) when the port cannot be handed over.
    bool releasePort();

    TForm1& w_;
    QPointer<DiscoveryDialog> find_;
    QPointer<AssignDialog> assign_;
};

}  // namespace korven::gui
