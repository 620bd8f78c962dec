#pragma once
// A periodic millisecond timer whose ticks run on the thread that owns it (the window thread), timed by
// the kernel's monotonic clock instead of the event loop's coarse timers. Ticks that fall due while a
// tick handler still runs are dropped, never queued up or nested.

#include "common/UniqueFd.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <cstdint>
#include <functional>

namespace korven::monitors::imu {

// The shortest and longest period the timer accepts, in milliseconds.
struct TimerCaps {
    std::uint32_t MinInterval;
    std::uint32_t MaxInterval;
};

class THiTimer : public QObject {
    Q_OBJECT
public:
    // On this platform MinInterval is 1 ms (the interval counts whole milliseconds; the timerfd resolves
    // far finer) and MaxInterval is 65535 ms, the longest interval the 16-bit property holds, because the
    // kernel sets no upper bound of its own.
    static TimerCaps systemCaps();

    explicit THiTimer(QObject* parent = nullptr);
    // `caps` stands in for the system's figures (a narrower range shows the range rule at work).
    THiTimer(TimerCaps caps, QObject* parent);
    ~THiTimer() override;
    THiTimer(const THiTimer&) = delete;
    THiTimer& operator=(const THiTimer&) = delete;

    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    std::uint16_t Interval() const { return interval_; }
    // A value outside MinInterval..MaxInterval becomes 1000.
    void setInterval(std::uint16_t ms);
    void setOnTimer(std::function<void()> handler);

    std::uint32_t MinInterval() const { return caps_.MinInterval; }
    std::uint32_t MaxInterval() const { return caps_.MaxInterval; }

    // Whether a periodic event is armed right now.
    bool isArmed() const { return FTimerID != 0; }
    // Expirations that did not run the handler, because one was still running or because several fell
    // due before the window thread came round to them.
    std::uint64_t droppedTicks() const { return dropped_; }

signals:
    // A tick handler threw; the timer keeps running.
    void tickFailed(const QString& message);

private:
    void rearm();
    void onExpired();

    TimerCaps caps_;
    bool enabled_ = false;
    std::uint16_t interval_ = 1000;
    std::function<void()> onTimer_;
    std::uint32_t FTimerID = 0;  // the armed event's number, 0 while none runs
    std::uint32_t lastId_ = 0;
    bool FInternalFlag = false;  // a handler run is in progress
    std::uint64_t dropped_ = 0;
    UniqueFd fd_;
    QSocketNotifier notifier_;  // declared after fd_: unregistered before the descriptor closes
};

}  // namespace korven::monitors::imu
