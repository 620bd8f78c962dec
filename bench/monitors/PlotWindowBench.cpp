// The plot window of 4 items under a full-rate auto update (interval 2 ms) of an MX-28 at 1 Mbps: the
// window thread's extra CPU share with the plot open and drawing, and the auto update's cycle rate kept.
// Run: monitors_plot_bench (on the offscreen platform).
#include "ops/workers/TMMThreadAutoUpdate.h"
#include "app/gui/PlotActions.h"
#include "tests/app/gui/WindowHarness.h"
#include "WindowLoad.h"
#include "monitors/plot/PlotWindow.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace korven;
using namespace korven::gui::test;

namespace {

using korven::bench::LoadPhase;

LoadPhase measure(WindowHarness& h, const monitors::PlotWindow* plot, int ms) {
    return korven::bench::measureLoad(
        ms, [&] { return h->MMThreadAutoUpdate->cycles(); },
        [&] { return static_cast<std::int64_t>(plot != nullptr ? plot->samplesTaken() : 0); });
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
    LoadPhase alone1, with, alone2;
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
    korven::bench::reportLoad(state, "plot", alone1, with, alone2);
}
BENCHMARK(BM_PlotWindowLoad)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
