// Benchmarks of the servo monitor. Run: monitors_bench (on the offscreen platform).
#include "ops/workers/TMMThreadAutoUpdate.h"
#include "app/gui/MonitorHostAdapter.h"
#include "tests/app/gui/WindowHarness.h"
#include "WindowLoad.h"
#include "monitors/charts/RollingChart.h"
#include "monitors/servo/ServoMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

using namespace korven;
using namespace korven::gui::test;

namespace {

using korven::bench::runEventLoop;

// An MX-28 (74-byte table, all five series) at 1 Mbps with return delay 0, its table read, the servo
// monitor shown beside the main window.
struct Rig {
    VirtualBusProcess bus{{"--device", "MX-28:1:1:1"}};
    WindowHarness h{{.generation = 1}};
    gui::MonitorHostAdapter host{h.w()};
    monitors::TForm2 form{host};
    bool ok = false;

    Rig() {
        h->setMonitorWindows({&form, nullptr, nullptr, nullptr, nullptr, nullptr});
        if (!h.openPort(bus, 1000000)) return;
        h->ActionDXReadAll->trigger();
        h.editCell(5, "0");
        ok = form.isVisible() && h->DoEdit;
    }
    ~Rig() {
        form.StopJog();
        form.StopTrend();
        h->setMonitorWindows({});
    }
};

// Runs the event loop for `ms` and measures the auto update's cycles and the window thread's CPU time.
korven::bench::LoadPhase measure(Rig& r, int ms) {
    return korven::bench::measureLoad(
        ms, [&] { return r.h->MMThreadAutoUpdate->cycles(); }, [&] { return std::int64_t{r.form.xaxis}; });
}

// Auto update (interval 2 ms) alone, then with the servo monitor sampling every 10 ms, then alone again,
// 5 s each: the window thread's extra CPU share with the monitor and the auto update's kept cycle rate.
void BM_ServoMonitorLoad(benchmark::State& state) {
    Rig r;
    if (!r.ok) {
        state.SkipWithError("device not selected");
        return;
    }
    r.h->setAutoUpdateIntervalItem(2);
    korven::bench::LoadPhase alone1, with, alone2;
    for (auto _ : state) {
        r.h->ActionAutoUpdateStart->trigger();
        WaitFor([&] { return r.h->MMThreadAutoUpdate->cycles() > 20; }, 5000);
        alone1 = measure(r, 5000);
        r.form.Button2Click();  // restarts the auto update, starts the monitor
        WaitFor([&] { return r.h->MMThreadAutoUpdate->cycles() > 20 && r.form.xaxis > 20; }, 5000);
        with = measure(r, 5000);
        r.form.Button2Click();
        r.h->ActionAutoUpdateStart->trigger();
        WaitFor([&] { return r.h->MMThreadAutoUpdate->cycles() > 20; }, 5000);
        alone2 = measure(r, 5000);
        r.h->ActionAutoUpdateStop->trigger();
    }
    korven::bench::reportLoad(state, "monitor", alone1, with, alone2);
}
BENCHMARK(BM_ServoMonitorLoad)->Unit(benchmark::kSecond)->Iterations(1);

// The jog held at deflection -30 on the MX-28 (1.5 units a pass: the goal changes every pass, so every
// pass writes), the auto update off: a pass's time outside its pause against its write's own bus time
// (timed inside the same passes), and one write's bus time measured alone for comparison.
void BM_JogPass(benchmark::State& state) {
    Rig r;
    if (!r.ok) {
        state.SkipWithError("device not selected");
        return;
    }
    // One write's own bus time: the same word to the same device, 500 times.
    double writeUs = 0;
    {
        std::uint16_t goal = 0, status = 0;
        r.h->busEntries().ReadWordData(r.h->devid, 1, 30, &goal, &status);
        const auto t0 = std::chrono::steady_clock::now();
        constexpr int kWrites = 500;
        for (int i = 0; i < kWrites; ++i) {
            BusLockHold hold(r.h->busLock());
            r.h->busEntries().WriteWordData(r.h->devid, 1, 30, goal, &status);
        }
        writeUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kWrites;
    }
    double passUs = 0;
    double writesPerPass = 0;
    double passWriteUs = 0;
    for (auto _ : state) {
        r.form.wmd = true;
        r.form.AdvSmoothJogWheel1ValueChanged(-30);
        if (!r.form.JogRunning()) {
            state.SkipWithError("jog not started");
            return;
        }
        WaitFor([&] { return r.form.ThreadJog()->passes() > 20; }, 3000);
        const std::uint64_t p0 = r.form.ThreadJog()->passes();
        const std::uint64_t w0 = r.form.ThreadJog()->writes();
        const auto b0 = r.form.ThreadJog()->busyTime();
        const auto wt0 = r.form.ThreadJog()->writeTime();
        runEventLoop(1500);
        const std::uint64_t passes = r.form.ThreadJog()->passes() - p0;
        passUs = std::chrono::duration<double, std::micro>(r.form.ThreadJog()->busyTime() - b0).count() /
                 static_cast<double>(passes);
        writesPerPass = static_cast<double>(r.form.ThreadJog()->writes() - w0) / static_cast<double>(passes);
        passWriteUs = std::chrono::duration<double, std::micro>(r.form.ThreadJog()->writeTime() - wt0).count() /
                      static_cast<double>(passes);
        r.form.AdvSmoothJogWheel1MouseUp();
        r.form.StopJog();
    }
    state.counters["write_bus_us"] = writeUs;
    state.counters["pass_busy_us"] = passUs;
    state.counters["writes_per_pass"] = writesPerPass;
    state.counters["pass_write_us"] = passWriteUs;
    state.counters["pass_extra_us"] = passUs - passWriteUs;
}
BENCHMARK(BM_JogPass)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
