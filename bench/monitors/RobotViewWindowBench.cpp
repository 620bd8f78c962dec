// The Robot View window of 20 XM430-W350 at 1 Mbps on the offscreen platform, the real main window beside
// it, and korven-cli top on the same bus in the same run: refreshes a second against the group-read floors
// (TwentyServos.h) and the processor share of a core (user and system) of each: the window's whole
// process (its worker, the hand-over and the table's repaints) over 5 s once its devices are read, top's
// process over its whole run. Arg: the servos' Return Delay Time register (250: factory, 0: fastest).
// Run: monitors_robot_view_bench.
#include "WindowLoad.h"

#include "app/gui/RobotViewActions.h"
#include "bench/support/TwentyServos.h"
#include "monitors/robotview/RobotViewWindow.h"
#include "tests/app/gui/WindowHarness.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

using namespace korven;
using namespace korven::gui::test;

namespace {

void BM_RobotViewWindowAndTop(benchmark::State& state) {
    const int rdt = static_cast<int>(state.range(0));
    std::optional<VirtualBusProcess> bus;
    if (!bench::StartTwentyServos(bus, rdt, state)) return;
    double windowRate = 0, windowCpu = 0;
    bench::TopRun top;
    for (auto _ : state) {
        // korven-cli top first, while the window does not hold the port.
        const auto r = bench::RunTop(*bus, rdt, state);
        if (!r) return;
        top = *r;

        WindowHarness h{{.generation = 3}};
        if (!h.openPort(*bus, 1000000)) {
            state.SkipWithError("port not opened");
            return;
        }
        for (int id = 1; id <= bench::kTwentyServos; ++id) {
            auto* item = new QTreeWidgetItem(h->DeviceListColumnListBox);
            item->setText(0, QString::number(id));
            item->setText(1, "XM430-W350");
            item->setText(2, "1000000");
        }
        h->robotView->showWindow();
        monitors::RobotViewWindow* v = h->robotView->window();
        if (!WaitFor([&] { return v->model().rowCount() == bench::kTwentyServos && v->refreshes() > 10; }, 30000)) {
            state.SkipWithError(("the window shows no rows: " + v->statusText()).toStdString().c_str());
            return;
        }
        const long long n0 = v->refreshes();
        const double cpu0 = bench::CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        bench::runEventLoop(5000);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        windowRate = static_cast<double>(v->refreshes() - n0) / s;
        windowCpu = (bench::CpuSeconds(RUSAGE_SELF) - cpu0) / s;
        v->close();
    }
    const double floor = bench::TwentyServoFloor(rdt, false);
    const double fastFloor = bench::TwentyServoFloor(rdt, true);
    state.counters["group_floor_per_s"] = floor;
    state.counters["fast_floor_per_s"] = fastFloor;
    state.counters["window_per_s"] = windowRate;
    state.counters["window_of_floor_pct"] = 100.0 * windowRate / floor;
    state.counters["window_of_fast_floor_pct"] = 100.0 * windowRate / fastFloor;
    state.counters["window_cpu_of_a_core_pct"] = 100.0 * windowCpu;
    state.counters["top_per_s"] = top.perSecond;
    state.counters["top_of_floor_pct"] = 100.0 * top.perSecond / floor;
    state.counters["top_of_fast_floor_pct"] = 100.0 * top.perSecond / fastFloor;
    state.counters["top_cpu_of_a_core_pct"] = 100.0 * top.cpu;
}
BENCHMARK(BM_RobotViewWindowAndTop)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
