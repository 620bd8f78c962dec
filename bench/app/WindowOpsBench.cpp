// Benchmarks of the window's bus operations. Run: app_ops_bench (on the offscreen platform).
#include "ops/workers/TMMThreadAutoUpdate.h"
#include "tests/app/gui/WindowHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/prctl.h>

using namespace korven;
using namespace korven::gui::test;

namespace {

constexpr std::uint16_t kThermcam = 20531;

// Selecting the thermal camera's 9624-row table: the working copy, the grid rows and joins, and the one
// repaint that follows.
void BM_SelectThermcamTable(benchmark::State& state) {
    WindowHarness h({.generation = 3});
    for (auto _ : state) {
        state.PauseTiming();
        h->SelectControlTable(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        h->SelectControlTable(kThermcam);
        h->SG->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = h->MemMapInfo().visibleRows();
}
BENCHMARK(BM_SelectThermcamTable)->Unit(benchmark::kMillisecond)->Iterations(20);

// One auto-update result on the window thread with the thermal camera's table: every pixel byte changed,
// only the rows on screen rendered.
void BM_VisibleRowsRenderStep(benchmark::State& state) {
    WindowHarness h({.generation = 3});
    h->resize(560, 700);
    h->SelectControlTable(kThermcam);
    QCoreApplication::processEvents();
    std::vector<std::uint8_t> frame(h->DXMemoryMap().bytes.begin(), h->DXMemoryMap().bytes.begin() + h->DXTableSize());
    if (frame.size() < 64) {
        state.SkipWithError("table");
        return;
    }
    frame.front() = kThermcam & 0xFF;
    frame.at(1) = kThermcam >> 8;
    std::uint8_t v = 0;
    for (auto _ : state) {
        ++v;
        for (std::size_t i = 64; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(v + i);
        h->ApplyDeviceData(200, frame.data(), 0, static_cast<int>(frame.size()), 0, true, false);
    }
}
BENCHMARK(BM_VisibleRowsRenderStep)->Unit(benchmark::kMicrosecond);

// Read All through the window (the whole road: block read, identification, image, every row rendered, the
// follow-ups and the device list) of an MX-28 under "DYNAMIXEL" and an XM430-W350 under "DYNAMIXEL2(PRO)",
// both at 1 Mbps with their return delay set to 0.
void BM_WindowReadAll(benchmark::State& state) {
    const bool xm430 = state.range(0) != 0;
    VirtualBusProcess bus(xm430 ? VirtualBusProcess::deviceArgs({"1020:1:3:3"})
                                : std::vector<std::string>{"--device", "MX-28:1:1:1"});
    WindowHarness h({.generation = xm430 ? 3 : 1});
    if (!h.openPort(bus, 1000000, 3)) {
        state.SkipWithError("port");
        return;
    }
    h->ActionDXReadAll->trigger();
    h.editCell(xm430 ? 9 : 5, "0");
    for (auto _ : state) h->ActionDXReadAll->trigger();
    state.counters["rows"] = h->MemMapInfo().visibleRows();
    state.counters["reads"] = h->lastReadAllReads;
}
BENCHMARK(BM_WindowReadAll)->ArgName("xm430")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The MX-28 of `bus` opened at 1 Mbps with reply allowance `offsetMs` and read; its return delay time set
// to 0 (the factory 250 adds 0.5 ms to every reply), written as the user would; the auto update's interval
// set to 2 ms. False when the port does not open.
bool prepareAutoUpdate(WindowHarness& h, VirtualBusProcess& bus, int offsetMs) {
    if (!h.openPort(bus, 1000000, offsetMs)) return false;
    h->ActionDXReadAll->trigger();
    h.editCell(5, "0");
    h->setAutoUpdateIntervalItem(2);
    return true;
}

// Auto update of an MX-28 (74-byte table) at 1 Mbps with an interval of 2 ms and a reply allowance of 1 or
// 3 ms, for two seconds per iteration: successful cycles per second, and how late a 10 ms window timer fires
// meanwhile (responsiveness).
void BM_AutoUpdateCycles(benchmark::State& state) {
    VirtualBusProcess bus({"--device", "MX-28:1:1:1"});
    WindowHarness h({.generation = 1});
    if (!prepareAutoUpdate(h, bus, static_cast<int>(state.range(0)))) {
        state.SkipWithError("port");
        return;
    }
    std::int64_t failures = 0;
    double rate = 0;
    qint64 worstLate = 0;
    for (auto _ : state) {
        h->ActionAutoUpdateStart->trigger();
        WaitFor([&] { return h->MMThreadAutoUpdate && h->MMThreadAutoUpdate->cycles() > 5; }, 5000);
        const std::int64_t start = h->MMThreadAutoUpdate->cycles();
        QElapsedTimer t;
        t.start();
        QElapsedTimer tick;
        tick.start();
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            worstLate = std::max(worstLate, tick.elapsed() - 10);
            tick.restart();
        });
        probe.start();
        WaitFor([&] { return t.elapsed() >= 2000; }, 3000);
        probe.stop();
        const std::int64_t done = h->MMThreadAutoUpdate->cycles() - start;
        failures += h->MMThreadAutoUpdate->AutoUpdateErrCount();
        rate = static_cast<double>(done) * 1000.0 / static_cast<double>(t.elapsed());
        h->ActionAutoUpdateStop->trigger();
    }
    state.counters["cycles_per_s"] = rate;
    state.counters["worst_timer_late_ms"] = static_cast<double>(worstLate);
    state.counters["failed_reads_at_end"] = static_cast<double>(failures);
}
BENCHMARK(BM_AutoUpdateCycles)->Unit(benchmark::kMillisecond)->Iterations(2)->ArgName("offset_ms")->Arg(1)->Arg(3);

// The same auto update (reply allowance 3 ms) with the "Bus Log" window closed (0) and open (1), its table
// following every packet as it scrolls: the cycle rate with the log open must stay at 95 % or more of the
// rate without it. Alternated, so that the machine's load falls on both alike.
void BM_AutoUpdateWithBusLog(benchmark::State& state) {
    const bool logOpen = state.range(0) != 0;
    VirtualBusProcess bus({"--device", "MX-28:1:1:1"});
    WindowHarness h({.generation = 1});
    if (!prepareAutoUpdate(h, bus, 3)) {
        state.SkipWithError("port");
        return;
    }
    if (logOpen) h->ActionBusLog->trigger();
    double rate = 0;
    for (auto _ : state) {
        h->ActionAutoUpdateStart->trigger();
        WaitFor([&] { return h->MMThreadAutoUpdate && h->MMThreadAutoUpdate->cycles() > 5; }, 5000);
        const std::int64_t start = h->MMThreadAutoUpdate->cycles();
        QElapsedTimer t;
        t.start();
        WaitFor([&] { return t.elapsed() >= 3000; }, 4000);
        rate = static_cast<double>(h->MMThreadAutoUpdate->cycles() - start) * 1000.0 / static_cast<double>(t.elapsed());
        h->ActionAutoUpdateStop->trigger();
    }
    state.counters["cycles_per_s"] = rate;
}
BENCHMARK(BM_AutoUpdateWithBusLog)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgName("log_open")->Arg(0)->Arg(1)->Arg(0)->Arg(1);

// A plain scan pass at 1 Mbps over a bus where nobody answers, against 254 silent pings of the bus
// library at the same rate and offset 0. The pass also holds the prescribed pauses (50 ms after the rate
// change, 2 ms before each ping); both figures are reported.
void BM_PlainScanPass(benchmark::State& state) {
    VirtualBusProcess bus({"--device", "AX-12:1:3:1"});  // answers only at 500000
    WindowHarness h({.generation = 2});
    if (!h.openPort(bus, 1000000, 0)) {
        state.SkipWithError("port");
        return;
    }
    double silentMs = 0;
    double passMs = 0;
    double pausesMs = 0;
    for (auto _ : state) {
        // 254 silent pings through the library.
        const BusEntries& e = h->busEntries();
        const auto t0 = std::chrono::steady_clock::now();
        for (int id = 0; id < 254; ++id) {
            std::uint16_t s = 0;
            e.Ping(h->devid, static_cast<std::uint8_t>(id), &s);
        }
        silentMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // The 254 prescribed 2 ms pauses as this machine keeps them (a worker's narrow timer slack).
        std::thread pauses([&] {
            (void)::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
            const auto p0 = std::chrono::steady_clock::now();
            for (int id = 0; id < 254; ++id) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pausesMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
        });
        pauses.join();

        // The scan's first pass (1000000) lasts from its rate change to the next one (115200).
        QElapsedTimer t;
        qint64 at1M = -1;
        qint64 at115k = -1;
        QObject::connect(h->BaudrateComboBox, &QComboBox::editTextChanged, h->BaudrateComboBox,
                         [&](const QString& text) {
                             if (text == "115200" && at115k < 0) at115k = t.elapsed();
                         });
        h->changecombaud(57600);
        t.start();
        at1M = 0;
        h->ScanButton->click();
        WaitFor([&] { return at115k >= 0; }, 10000);
        h->ScanButton->click();
        passMs = static_cast<double>(at115k - at1M);
        h->changecombaud(1000000);
    }
    state.counters["silent_254_ms"] = silentMs;
    state.counters["pass_ms"] = passMs;
    state.counters["pass_less_pauses_ms"] = passMs - 50.0 - 254 * 2.0;
    state.counters["pauses_254_ms"] = pausesMs;
    state.counters["pass_less_kept_pauses_ms"] = passMs - 50.0 - pausesMs;
}
BENCHMARK(BM_PlainScanPass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
