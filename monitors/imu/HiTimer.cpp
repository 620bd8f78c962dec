/*
 * Runs a handler periodically from a kernel timer descriptor watched by the Qt event loop, so
 * ticks arrive only while that loop runs. A change of interval, enabled state or handler goes
 * through rearm(), which arms the descriptor only if all three allow it. The notifier then calls
 * onExpired(), which runs the handler at most once per wake-up and counts the other expirations as
 * dropped. FTimerID doubles as the armed flag.
 */
#include "HiTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>

namespace korven::monitors::imu {
namespace {

UniqueFd makeTimerFd() {
    // Non-blocking, because a notification can outlive its expiration when rearming discards the
    // count; the read in onExpired() then fails at once instead of freezing the thread.
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    return UniqueFd(fd);
}

void setPeriod(int fd, std::uint32_t ms) {
    itimerspec timing{};
    timing.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
    timing.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // The first tick comes one full period after arming. With ms = 0 both fields are zero, which
    // disarms the timer; 1500 gives 1 s and 500000000 ns.
    timing.it_value = timing.it_interval;
    // Arming or disarming also discards expirations not yet read, so no tick of an old period survives.
    if (::timerfd_settime(fd, 0, &timing, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
}

}  // namespace

TimerCaps THiTimer::systemCaps() { return {1, 65535}; }

THiTimer::THiTimer(QObject* parent) : THiTimer(systemCaps(), parent) {}

THiTimer::THiTimer(TimerCaps caps, QObject* parent)
    : QObject(parent), caps_(caps), fd_(makeTimerFd()), notifier_(fd_.get(), QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &THiTimer::onExpired);
}

THiTimer::~THiTimer() {
    onTimer_ = nullptr;
    enabled_ = false;
    FTimerID = 0;
    notifier_.setEnabled(false);
}

void THiTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    rearm();
}

void THiTimer::setInterval(std::uint16_t ms) {
    if (ms == interval_) return;
    // With the system's range of 1 to 65535 only 0 falls outside, so it turns into 1000.
    interval_ = (ms < caps_.MinInterval || ms > caps_.MaxInterval) ? std::uint16_t{1000} : ms;
    rearm();
}

void THiTimer::setOnTimer(std::function<void()> handler) {
    // An empty handler leaves the timer disarmed, even when enabled.
    onTimer_ = std::move(handler);
    rearm();
}

void THiTimer::rearm() {
    if (FTimerID != 0) {
        setPeriod(fd_.get(), 0);
        FTimerID = 0;
    }
    if (interval_ != 0 && enabled_ && onTimer_) {
        setPeriod(fd_.get(), interval_);
        // Skips 0 when the counter wraps, since 0 means not armed: after 4294967295 comes 1.
        FTimerID = ++lastId_ == 0 ? ++lastId_ : lastId_;
        FInternalFlag = false;
    }
}

void THiTimer::onExpired() {
    std::uint64_t expirations = 0;
    if (::read(fd_.get(), &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) return;
    if (FTimerID == 0 || expirations == 0) return;
    // Reached when the running handler spins a nested event loop.
    if (FInternalFlag) {
        dropped_ += expirations;
        return;
    }
    // The read returns all expirations since the last one: with 3 pending, the handler runs once
    // and 2 count as dropped.
    dropped_ += expirations - 1;
    FInternalFlag = true;
    // A copy, so that a handler which replaces the handler does not destroy itself while it runs.
    const std::function<void()> handler = onTimer_;
    try {
        handler();
    } catch (const std::exception& e) {
        // Left set, this flag would make later ticks count as dropped. It is cleared before the
        // signal, so a slot that runs an event loop does not block them either.
        FInternalFlag = false;
        emit tickFailed(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        FInternalFlag = false;
        emit tickFailed(QStringLiteral("unknown exception"));
        return;
    }
    FInternalFlag = false;
}

}  // namespace korven::monitors::imu
