/*
 * Runs a nested event loop on the calling thread until a timer quits it; zero or negative
 * durations return at once.
 */
#include "WaitKeepingEventLoop.h"

#include <QEventLoop>
#include <QTimer>

namespace korven {

void WaitKeepingEventLoop(std::chrono::milliseconds duration, QEventLoop::ProcessEventsFlags flags) {
    if (duration.count() <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(flags);
}

}  // namespace korven
