#pragma once
// Tells the main window that the set of serial ports may have changed: a tty device was added or
// removed (udev's notices), or a virtual bus was published or withdrawn (its folder changed). The
// window answers with its delayed one-shot port-list refresh.
//
// Without udev (no daemon, no netlink access) only the virtual-bus folder is watched; nothing is
// reported as an error.

#include "DirectoryWatch.h"

#include <QObject>
#include <QSocketNotifier>

#include <filesystem>
#include <memory>

namespace korven::ports {

class DeviceChangeMonitor : public QObject {
    Q_OBJECT

public:
    // Watches this user's virtual-bus folder.
    explicit DeviceChangeMonitor(QObject* parent = nullptr);
    DeviceChangeMonitor(const std::filesystem::path& virtualBusDir, QObject* parent = nullptr);
    ~DeviceChangeMonitor() override;

    DeviceChangeMonitor(const DeviceChangeMonitor&) = delete;
    DeviceChangeMonitor& operator=(const DeviceChangeMonitor&) = delete;

    // True when udev's device notices are being received.
    bool udevActive() const { return notifier_ != nullptr; }

signals:
    // One per relevant notice; a burst of notices gives a burst of signals.
    void changed();

private:
    void startUdev();
    void onUdevReadable();

    struct Udev;
    std::unique_ptr<Udev> udev_;
    std::unique_ptr<QSocketNotifier> notifier_;
    DirectoryWatch virtualBuses_;
};

}  // namespace korven::ports
