/*
 * Connects the window to system services and keeps their objects behind a private Impl. Device
 * changes and messages from other running copies come in as callbacks and end in calls on the
 * window, while port listing, latency, terminator and priority requests go out from it. The
 * sharing policy holds the state about remote closes, and its flags are copied to the window after
 * each step that may change them. After shutdown() the terminator and notice methods return
 * without doing anything.
 */
#include "PlatformLinks.h"

#include "AdapterPropertiesDialog.h"
#include "MainWindow.h"

#include "common/VirtualBusDirectory.h"
#include "bus/adapter/FtdiLatency.h"
#include "bus/adapter/TerminatorControl.h"
#include "bus/ports/DeviceChangeMonitor.h"
#include "bus/ports/PortEnumerator.h"
#include "bus/sharing/PortSharingPolicy.h"
#include "bus/sharing/SendData.h"

#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace korven::gui {
namespace {

// How much the priority is raised: the "high" class of a desktop program, well below real-time work.
constexpr int kRaisedNiceStep = 5;

std::filesystem::path orDefault(const std::string& given, const char* fallback) {
    // An empty option means the system's own directory; a given one replaces it, for instance
    // another tree in place of /sys.
    return given.empty() ? std::filesystem::path(fallback) : std::filesystem::path(given);
}

}  // namespace

struct PlatformLinks::Impl {
    Impl(const std::filesystem::path& sys, const std::filesystem::path& dev)
        : enumerator(sys, dev, korven::VirtualBusDirectory()), sysfsRoot(sys) {}

    ports::PortEnumerator enumerator;
    std::filesystem::path sysfsRoot;
    std::unique_ptr<ports::DeviceChangeMonitor> monitor;
    std::unique_ptr<TSendData> channel;
    PortSharingPolicy policy;
    adapter::TerminatorControl terminator;
    bool terminatorLoaded = false;
    // Set only while the priority is raised, so it serves both as the saved value and as the mark
    // that there is something to restore.
    std::optional<int> originalNice;
};

PlatformLinks::PlatformLinks(TForm1& window, const TForm1Options& options)
    : window_(window),
      enabled_(options.platformServices),
      impl_(std::make_unique<Impl>(orDefault(options.sysfsRoot, "/sys"), orDefault(options.devRoot, "/dev"))) {
    // Without the platform services the channel and monitor stay null and terminatorLoaded stays
    // false, which the methods below test before use.
    if (!enabled_) return;
    impl_->terminatorLoaded = impl_->terminator.FTDI_LoadFWEntries();
    impl_->monitor = std::make_unique<ports::DeviceChangeMonitor>();
    connect(impl_->monitor.get(), &ports::DeviceChangeMonitor::changed, &window_, [this] { window_.deviceChangeNotice(); });
    impl_->channel = std::make_unique<TSendData>();
    impl_->channel->setUniqueName("TarvixCOMSharing");
    impl_->channel->setOnMessage([this](TSendData& s) {
        const std::string mine = window_.selectedPortName().toStdString();
        const TRemoteDecision d = impl_->policy.onNotice(s.DataKind(), s.Str(), mine, window_.comactive());
        // Copied before the action is triggered, so that the handlers it runs already see the new
        // decision.
        window_.OldPortOpen = impl_->policy.OldPortOpen();
        window_.RemotePortCloseAction = impl_->policy.RemotePortCloseAction();
        if (d.action == TRemoteAction::raClosePort) {
            window_.ActionPortClose->trigger();
            // The label comes after the trigger, because the window's open and close handlers both
            // reset it.
            window_.Label12->setText(QString::fromStdString(d.label));
        } else if (d.action == TRemoteAction::raOpenPort) {
            window_.ActionPortOpen->trigger();
            window_.Label12->setText(QString::fromStdString(d.label));
        }
        // Copied again, since the triggered close or open can itself report to the policy and
        // change the flags.
        window_.OldPortOpen = impl_->policy.OldPortOpen();
        window_.RemotePortCloseAction = impl_->policy.RemotePortCloseAction();
    });
    impl_->channel->listen();
}

PlatformLinks::~PlatformLinks() { restoreProcessPriority(); }

std::vector<ports::PortEntry> PlatformLinks::listPorts() const { return impl_->enumerator.list(); }

void PlatformLinks::sendPortNotice(int kind, const QString& name) {
    if (!impl_->channel) return;
    PortSharingPolicy::sendNotice(*impl_->channel, kind == 0 ? TPortNoticeKind::pnOpening : TPortNoticeKind::pnClosed,
                                  name.toStdString());
}

void PlatformLinks::notePortClosing(bool active) {
    impl_->policy.portClosing(active);
    window_.OldPortOpen = impl_->policy.OldPortOpen();
}

void PlatformLinks::noteUserClosing() {
    impl_->policy.userClosing();
    window_.RemotePortCloseAction = impl_->policy.RemotePortCloseAction();
}

std::optional<AdapterLatency> PlatformLinks::adapterLatency(const QString& portName) const {
    const auto l = adapter::GetFtdiLatency(portName.toStdString(), impl_->sysfsRoot);
    if (!l.found) return std::nullopt;
    return AdapterLatency{static_cast<int>(l.latencyMs), QString::fromStdString(l.adapterDescription),
                          QString::fromStdString(l.deviceInstance)};
}

void PlatformLinks::showAdapterProperties(const QString& portName, const AdapterLatency& latency) {
    AdapterPropertiesDialog dialog(portName, latency.description, latency.instance, latency.latencyMs, &window_);
    dialog.exec();
}

bool PlatformLinks::terminatorAvailable() const { return impl_->terminatorLoaded; }

std::optional<bool> PlatformLinks::readTerminator() {
    if (!impl_->terminatorLoaded) return std::nullopt;
    // The terminator control is told before each access which port this window holds open; an
    // empty name says none.
    impl_->terminator.setOpenPort(window_.devid != 0 ? window_.COM.toStdString() : std::string());
    bool on = false;
    if (!impl_->terminator.GetTerminator(on)) return std::nullopt;
    return on;
}

bool PlatformLinks::writeTerminator(bool on) {
    if (!impl_->terminatorLoaded) return false;
    impl_->terminator.setOpenPort(window_.devid != 0 ? window_.COM.toStdString() : std::string());
    return impl_->terminator.EnableTerminator(on);
}

void PlatformLinks::raiseProcessPriority() {
    if (impl_->originalNice) return;
    // getpriority may rightly return -1, so only errno tells a failure, and it has to be cleared
    // first.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return;
    // A lower nice value means a higher priority: from 0 the process goes to -5. The old value is
    // saved only if the system allowed the change, so a refused raise leaves nothing to restore.
    if (setpriority(PRIO_PROCESS, 0, nice - kRaisedNiceStep) == 0) impl_->originalNice = nice;
}

void PlatformLinks::restoreProcessPriority() {
    if (!impl_->originalNice) return;
    (void)setpriority(PRIO_PROCESS, 0, *impl_->originalNice);
    // Forgetting the value makes a second restore do nothing and lets a later raise work again.
    impl_->originalNice.reset();
}

void PlatformLinks::shutdown() {
    impl_->terminator.FTDI_FreeFWEntries();
    // Cleared along with the entries, so that later reads and writes of the terminator stop before
    // they reach freed entries.
    impl_->terminatorLoaded = false;
    impl_->monitor.reset();
    impl_->channel.reset();
}

}  // namespace korven::gui
