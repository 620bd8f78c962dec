// The Robot View window of 20 XM430-W350 at 1 Mbps on the offscreen platform, the real main window beside
// it, and korven-cli top on the same bus in the same run: refreshes a second against the group-read floor
// (TwentyServoFloor) and the processor share of a core (user and system) of each: the window's whole
// process (its worker, the hand-over and the table's repaints) over 5 s once its devices are read, top's
// process over its whole run. Arg: the servos' Return Delay Time register (250: factory, 0: fastest).
// Run: monitors_robot_view_bench.
#include "WindowLoad.h"

#include "app/gui/RobotViewActions.h"
#include "bench/support/TwentyServoFloor.h"
#include "monitors/robotview/RobotViewWindow.h"
#include "tests/app/gui/WindowHarness.h"
#include "tests/support/Subprocess.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

using namespace korven;
using namespace korven::gui::test;

namespace {

using testsupport::RunProcess;

std::string cli() { return std::string(KORVEN_BIN_DIR) + "/korven-cli"; }

double CpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_RobotViewWindowAndTop(benchmark::State& state) {
    const int rdt = static_cast<int>(state.range(0));
    std::vector<std::string> devices;
    for (int id = 1; id <= bench::kTwentyServos; ++id) devices.push_back("XM430-W350:" + std::to_string(id) + ":3:3");
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs(devices));
    if (!bus.started()) {
        state.SkipWithError("no virtual bus");
        return;
    }
    for (int id = 1; id <= bench::kTwentyServos; ++id) {
        const auto w = RunProcess({cli(), "write", "--port", bus.ptyPath(), "--protocol", "3", "--baud", "1000000",
                                   "--offset", "100", "--id", std::to_string(id), "--address", "9", std::to_string(rdt)},
                                  std::chrono::seconds(30));
        if (w.exitCode != 0) {
            state.SkipWithError(("cannot set the return delay: " + w.err).c_str());
            return;
        }
    }
    double windowRate = 0, windowCpu = 0, topRate = 0, topCpu = 0;
    for (auto _ : state) {
        // korven-cli top first, while the window does not hold the port.
        const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
        const auto r = RunProcess({cli(), "top", "--port", bus.ptyPath(), "--protocol", "3", "--baud", "1000000",
                                   "--offset", "100", "--ids", "1-20", "--count", rdt == 0 ? "400" : "150", "--json"},
                                  std::chrono::seconds(120));
        long long refreshes = 0;
        double seconds = 0;
        const auto at = r.err.rfind(" refreshes in ");
        const auto line = at == std::string::npos ? std::string::npos : r.err.rfind('\n', at);
        if (r.exitCode != 0 || at == std::string::npos ||
            std::sscanf(r.err.c_str() + (line == std::string::npos ? 0 : line + 1), "%lld refreshes in %lf s",
                        &refreshes, &seconds) != 2) {
            state.SkipWithError(("top failed: " + r.err).c_str());
            return;
        }
        topRate = static_cast<double>(refreshes) / seconds;
        topCpu = (CpuSeconds(RUSAGE_CHILDREN) - childBefore) / seconds;  // with its start-up reads

        WindowHarness h{{.generation = 3}};
        if (!h.openPort(bus, 1000000)) {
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
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        bench::runEventLoop(5000);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        windowRate = static_cast<double>(v->refreshes() - n0) / s;
        windowCpu = (CpuSeconds(RUSAGE_SELF) - cpu0) / s;
        v->close();
    }
    const double floor = bench::TwentyServoFloor(rdt);
    state.counters["group_floor_per_s"] = floor;
    state.counters["window_per_s"] = windowRate;
    state.counters["window_of_floor_pct"] = 100.0 * windowRate / floor;
    state.counters["window_cpu_of_a_core_pct"] = 100.0 * windowCpu;
    state.counters["top_per_s"] = topRate;
    state.counters["top_of_floor_pct"] = 100.0 * topRate / floor;
    state.counters["top_cpu_of_a_core_pct"] = 100.0 * topCpu;
}
BENCHMARK(BM_RobotViewWindowAndTop)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
