// The plot window of 4 items under a full-rate auto update (interval 2 ms) of an MX-28 at 1 Mbps: the
// window thread's extra CPU share with the plot open and drawing, and the auto update's cycle rate kept.
// Run: monitors_plot_bench (QT_QPA_PLATFORM=offscreen is set here).
#include "ops/workers/TMMThreadAutoUpdate.h"
#include "app/gui/PlotActions.h"
#include "tests/app/gui/WindowHarness.h"
#include "WindowLoad.h"
#include "monitors/plot/PlotWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace korven;
using namespace korven::gui::test;

namespace {

using korven::bench::runEventLoop;
using korven::bench::threadCpuSeconds;

struct Phase {
    double cyclesPerS = 0;
    double windowCpu = 0;  // share of one core
    double samplesPerS = 0;
};

Phase measure(WindowHarness& h, const monitors::PlotWindow* plot, int ms) {
    const std::int64_t c0 = h->MMThreadAutoUpdate->cycles();
    const long long s0 = plot != nullptr ? plot->samplesTaken() : 0;
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    runEventLoop(ms);
    const double s = static_cast<double>(t.elapsed()) / 1000.0;
    Phase p;
    p.windowCpu = (threadCpuSeconds() - cpu0) / s;
    p.cyclesPerS = static_cast<double>(h->MMThreadAutoUpdate->cycles() - c0) / s;
    p.samplesPerS = plot != nullptr ? static_cast<double>(plot->samplesTaken() - s0) / s : 0.0;
    return p;
}

// Auto update alone, then with the plot window of Present Position, Present Speed, Present Load and
// Present Voltage, then alone again, 5 s each.
void BM_PlotWindowLoad(benchmark::State& state) {
    VirtualBusProcess bus{{"--device", "MX-28:1:1:1"}};
    WindowHarness h{{.generation = 1}};
    if (!h.openPort(bus, 1000000)) {
        state.SkipWithError("port not opened");
        return;
    }
    h->ActionDXReadAll->trigger();
    h->setAutoUpdateIntervalItem(2);
    h->SG->clearSelection();
    for (const int a : {36, 38, 40, 42})
        h->SG->selectionModel()->select(h->SG->model()->index(h.gridRowOf(a) - 1, 1), QItemSelectionModel::Select);
    Phase alone1, with, alone2;
    for (auto _ : state) {
        h->ActionAutoUpdateStart->trigger();
        WaitFor([&] { return h->MMThreadAutoUpdate->cycles() > 20; }, 5000);
        alone1 = measure(h, nullptr, 5000);
        h->plotActions->ActionPlot->trigger();
        monitors::PlotWindow* plot = h->plotActions->windows().back();
        if (plot->items().size() != 4) {
            state.SkipWithError("four items not plotted");
            return;
        }
        WaitFor([&] { return plot->samplesTaken() > 20; }, 5000);
        with = measure(h, plot, 5000);
        plot->close();
        QApplication::processEvents();
        alone2 = measure(h, nullptr, 5000);
        h->ActionAutoUpdateStop->trigger();
    }
    const double aloneRate = (alone1.cyclesPerS + alone2.cyclesPerS) / 2;
    const double aloneCpu = (alone1.windowCpu + alone2.windowCpu) / 2;
    state.counters["au_cycles_alone_per_s"] = aloneRate;
    state.counters["au_cycles_with_plot_per_s"] = with.cyclesPerS;
    state.counters["au_rate_kept_pct"] = 100.0 * with.cyclesPerS / aloneRate;
    state.counters["plot_samples_per_s"] = with.samplesPerS;
    state.counters["window_cpu_alone_pct"] = 100.0 * aloneCpu;
    state.counters["window_cpu_with_plot_pct"] = 100.0 * with.windowCpu;
    state.counters["plot_window_cpu_pct"] = 100.0 * (with.windowCpu - aloneCpu);
}
BENCHMARK(BM_PlotWindowLoad)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    PrepareEnvironment();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
