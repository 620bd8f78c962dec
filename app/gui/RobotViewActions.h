#pragma once
// "Robot View" in the left panel's popup menu (beside "Bus Log", and Ctrl+Shift+V): the window of every
// device at a glance, and the main window as that window sees it (the port, the bus lock, the device list,
// selecting a device and plotting one of its items).

#include "monitors/robotview/RobotViewHost.h"

#include <QObject>

#include <memory>

class QAction;

namespace korven::monitors {
class RobotViewWindow;
}
namespace korven::ops {
struct RobotFile;
}

namespace korven::gui {

class TForm1;

class RobotViewActions final : public QObject, public monitors::RobotViewHost {
    Q_OBJECT
public:
    explicit RobotViewActions(TForm1& window);
    ~RobotViewActions() override;

    QAction* ActionRobotView = nullptr;
    // Shows the window (made the first time).
    void showWindow();
    monitors::RobotViewWindow* window() const { return window_.get(); }

    // The devices of an open robot file, with their joint names, in place of the device list's; and back.
    void setRobotFile(const ops::RobotFile& file);
    void clearRobotFile();

    // Ends the window's worker (the port is about to close, the bus library to go).
    void stop();

    // --- monitors::RobotViewHost ---
    BusLock& busLock() override;
    const BusEntries& busEntries() const override;
    VarnelHandle devid() const override;
    int generation() const override;
    bool over3m() const override;
    std::uint32_t rate() const override;
    std::vector<int> listedDevices() const override;
    void selectDevice(int id) override;
    void plotItem(int id, int address) override;
    QWidget* mainWidget() override;

private:
    void makeWindow();

    TForm1& w_;
    std::unique_ptr<monitors::RobotViewWindow> window_;
};

}  // namespace korven::gui
