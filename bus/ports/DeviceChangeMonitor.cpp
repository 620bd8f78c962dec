#include "DeviceChangeMonitor.h"

#include "common/VirtualBusDirectory.h"

#include <QPointer>

#include <libudev.h>

#include <cstring>
#include <system_error>

namespace korven::ports {
namespace {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

bool IsPortNotice(udev_device* device) {
    const char* action = udev_device_get_action(device);
    const char* subsystem = udev_device_get_subsystem(device);
    if (action == nullptr || subsystem == nullptr || std::strcmp(subsystem, "tty") != 0) return false;
    return std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0;
}

// Notices handled per wake-up; the rest wait for the next one, so a flood cannot stall the window.
constexpr int kNoticesPerWakeUp = 64;

}  // namespace

struct DeviceChangeMonitor::Udev {
    std::unique_ptr<udev, UdevDeleter> context;
    std::unique_ptr<udev_monitor, UdevDeleter> monitor;
};

DeviceChangeMonitor::DeviceChangeMonitor(QObject* parent)
    : DeviceChangeMonitor(korven::VirtualBusDirectory(), parent) {}

DeviceChangeMonitor::DeviceChangeMonitor(const std::filesystem::path& virtualBusDir, QObject* parent)
    : QObject(parent), virtualBuses_(virtualBusDir) {
    connect(&virtualBuses_, &DirectoryWatch::changed, this, &DeviceChangeMonitor::changed);
    startUdev();
}

DeviceChangeMonitor::~DeviceChangeMonitor() {
    notifier_.reset();  // before the socket it watches is closed
    udev_.reset();
}

void DeviceChangeMonitor::startUdev() {
    auto state = std::make_unique<Udev>();
    state->context.reset(udev_new());
    if (!state->context) return;
    // With the udev daemon running, its notices come after the device node is in place; without it
    // (a system without udev), the kernel's own notices are the only ones there are.
    std::error_code ec;
    const char* source = std::filesystem::exists("/run/udev/control", ec) ? "udev" : "kernel";
    state->monitor.reset(udev_monitor_new_from_netlink(state->context.get(), source));
    if (!state->monitor) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(state->monitor.get(), "tty", nullptr) < 0) return;
    if (udev_monitor_enable_receiving(state->monitor.get()) < 0) return;
    const int fd = udev_monitor_get_fd(state->monitor.get());
    if (fd < 0) return;
    udev_ = std::move(state);
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &DeviceChangeMonitor::onUdevReadable);
}

void DeviceChangeMonitor::onUdevReadable() {
    // The monitor's socket does not block: receiving stops when nothing is left.
    int relevant = 0;
    for (int i = 0; i < kNoticesPerWakeUp; ++i) {
        const std::unique_ptr<udev_device, UdevDeleter> device(udev_monitor_receive_device(udev_->monitor.get()));
        if (!device) break;
        if (IsPortNotice(device.get())) ++relevant;
    }
    // A receiver may destroy the monitor; stop emitting when it does.
    const QPointer<DeviceChangeMonitor> self(this);
    for (int i = 0; i < relevant && self; ++i) emit changed();
}

}  // namespace korven::ports
