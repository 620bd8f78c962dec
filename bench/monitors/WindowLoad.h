#pragma once
// What the window benchmarks share: the event loop run as the application runs it, and the calling
// thread's own CPU time.

#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace korven::bench {

// Runs the window's event loop for `ms` as the application does (it waits for events, not in sleeps).
inline void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace korven::bench
