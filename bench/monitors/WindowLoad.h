#pragma once
// What the window benchmarks share: the event loop run as the application runs it, and the calling
// thread's own CPU time.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>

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

// One phase of a window's load benchmark: the auto update's cycle rate, the window thread's CPU share and
// the samples the window took.
struct LoadPhase {
    double cyclesPerS = 0;
    double windowCpu = 0;  // share of one core
    double samplesPerS = 0;
};

// Runs the event loop for `ms`; `cycles` and `samples` count the auto update's reads and the window's samples.
template <class Cycles, class Samples>
LoadPhase measureLoad(int ms, Cycles cycles, Samples samples) {
    const std::int64_t c0 = cycles();
    const std::int64_t s0 = samples();
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    runEventLoop(ms);
    const double s = static_cast<double>(t.elapsed()) / 1000.0;
    LoadPhase p;
    p.windowCpu = (threadCpuSeconds() - cpu0) / s;
    p.cyclesPerS = static_cast<double>(cycles() - c0) / s;
    p.samplesPerS = static_cast<double>(samples() - s0) / s;
    return p;
}

// The counters of a window measured between two phases of the auto update alone (`what`: "monitor", "plot").
inline void reportLoad(benchmark::State& state, const std::string& what, const LoadPhase& alone1,
                       const LoadPhase& with, const LoadPhase& alone2) {
    const double aloneRate = (alone1.cyclesPerS + alone2.cyclesPerS) / 2;
    const double aloneCpu = (alone1.windowCpu + alone2.windowCpu) / 2;
    state.counters["au_cycles_alone_per_s"] = aloneRate;
    state.counters["au_cycles_with_" + what + "_per_s"] = with.cyclesPerS;
    state.counters["au_rate_kept_pct"] = 100.0 * with.cyclesPerS / aloneRate;
    state.counters[what + "_samples_per_s"] = with.samplesPerS;
    state.counters["window_cpu_alone_pct"] = 100.0 * aloneCpu;
    state.counters["window_cpu_with_" + what + "_pct"] = 100.0 * with.windowCpu;
    state.counters[what + "_window_cpu_pct"] = 100.0 * (with.windowCpu - aloneCpu);
}

}  // namespace korven::bench
