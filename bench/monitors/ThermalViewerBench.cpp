// The thermal viewer at its frame rate with a 1280 x 960 picture: the window thread's share of one core.
// Run: monitors_thermal_viewer_bench (on the offscreen platform).
#include "app/gui/MonitorHostAdapter.h"
#include "monitors/thermal/ThermalImageView.h"
#include "monitors/thermal/ThermalViewer.h"
#include "tests/app/gui/WindowHarness.h"
#include "WindowLoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace korven;
using namespace korven::gui::test;

namespace {

using korven::bench::runEventLoop;
using korven::bench::threadCpuSeconds;

// The demo bus's THERMCAM (generation 3, ID 200, 1000000 bit/s) with the viewer running, its picture scaled
// to 1280 x 960 with the chosen resampler, "Normal" and "Sequential" on (a range and colour pass per frame).
void BM_ThermalViewer(benchmark::State& state) {
    VirtualBusProcess bus({"--demo"});
    WindowHarness h{{.generation = 3}};
    gui::MonitorHostAdapter host{h.w()};
    monitors::TForm8 form{host};
    h->setMonitorWindows({nullptr, nullptr, nullptr, nullptr, nullptr, &form});
    bool ok = h.openPort(bus, 1000000);
    if (ok) {
        h->SetIDComboBox->setValue(200);
        h->ActionDXReadAll->trigger();
        form.ComboBox2->setCurrentIndex(static_cast<int>(state.range(0)));
        form.resize(1280 + 40, 960 + 80);
        form.Button2Click();
        form.CheckBox1->setChecked(true);
        form.CheckBox2->setChecked(true);
        ok = form.TrendRunning();
    }
    if (!ok) {
        state.SkipWithError("the viewer did not start");
        h->setMonitorWindows({});
        return;
    }
    runEventLoop(1000);
    for (auto _ : state) {
        int frames = 0;
        QString last = form.Label5->text();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (form.Label5->text() != last) {
                last = form.Label5->text();
                ++frames;
            }
        });
        watch.start(5);
        const double cpu0 = threadCpuSeconds();
        QElapsedTimer t;
        t.start();
        runEventLoop(5000);
        const double s = static_cast<double>(t.elapsed()) / 1000.0;
        watch.stop();
        state.counters["window_cpu_pct"] = 100.0 * (threadCpuSeconds() - cpu0) / s;
        state.counters["frames_per_s"] = frames / s;
        state.counters["view_width"] = form.Image32->width();
        state.counters["view_height"] = form.Image32->height();
    }
    form.StopTrend();
    h->setMonitorWindows({});
}
BENCHMARK(BM_ThermalViewer)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
