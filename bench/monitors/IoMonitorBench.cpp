// The IO module monitor at its full rate on the offscreen platform: 200 samples/s into 36 series of 400
// points, repainted every 10th sample. Reports the share of one core the window thread spends on it
// (sampling and painting), measured over 6 s. The image is fed from a simulated IOBOX2, as the main
// window's auto update would.
// Run: monitors_io_bench (QT_QPA_PLATFORM=offscreen is set here).

#include "monitors/MonitorHost.h"
#include "monitors/charts/RollingChart.h"
#include "monitors/io/widgets/IoMonitor.h"

#include "vbus/devices/SimDevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace korven;
using namespace korven::monitors;

namespace {

constexpr std::uint16_t kIoBox2 = 16416;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A main window reduced to what the IO monitor reads: the image, an open port, a running auto update.
class BenchHost final : public MonitorHost {
public:
    explicit BenchHost(int feedMs) : device_({kIoBox2, 200, 1, 1, {}}) {
        const double dt = feedMs / 1000.0;
        feed_.setInterval(feedMs);
        QObject::connect(&feed_, &QTimer::timeout, [this, dt] { refreshImage(dt); });
        refreshImage(dt);
        feed_.start();
    }

    const TDXAXRXMemoryMap& DXMemoryMap() const override { return image_; }
    const WorkingTable& MemMapInfo() const override { return table_; }
    TFactoryDefault& FactoryDefault() override { return factory_; }
    int VARNEL_VER() const override { return 1; }
    TDXCtrlMode DXCtrlMode() const override { return mdnone; }
    bool comactive() override { return true; }
    bool DoEdit() const override { return true; }
    int TargetID() const override { return 200; }
    void startAutoUpdate() override {}
    bool AssignedMMThreadAutUpdate() const override { return true; }
    BusLock& busLock() override { return lock_; }
    const BusEntries& busEntries() const override { return entries_; }
    VarnelHandle devid() const override { return 0; }
    QWidget* mainWidget() override { return nullptr; }

    // Window-thread time the feed took (it stands in for the auto update and is not the monitor's).
    double feedCpuSeconds = 0;

private:
    void refreshImage(double dt) {
        const double start = ThreadCpuSeconds();
        for (int k = 0; k < 5; ++k) device_.tick(dt / 5);
        const auto& m = device_.memory();
        for (int a = 0; a < m.size(); ++a) image_.bytes[static_cast<std::size_t>(a)] = m.u8(a);
        feedCpuSeconds += ThreadCpuSeconds() - start;
    }

    vbus::SimDevice device_;
    QTimer feed_;
    TDXAXRXMemoryMap image_;
    WorkingTable table_;
    TFactoryDefault factory_;
    BusLock lock_;
    BusEntries entries_;
};


// The window thread as the application runs it: an event loop that sleeps while nothing is due.
void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_IoMonitorFullRate(benchmark::State& state) {
    BenchHost host(static_cast<int>(state.range(0)));
    TForm7 form(host);
    form.resize(560, 420);
    form.show();
    QCoreApplication::processEvents();
    double cpuShare = 0, samplesPerSecond = 0;
    for (auto _ : state) {
        form.Button2Click();
        if (!form.TrendRunning()) {
            state.SkipWithError("the monitor did not start");
            return;
        }
        // Let the first second pass, then measure: the rolling window is full by then.
        RunEventLoopFor(1000);
        const std::int32_t x0 = form.xaxis;
        const double cpu0 = ThreadCpuSeconds() - host.feedCpuSeconds;
        QElapsedTimer clock;
        clock.start();
        RunEventLoopFor(6000);
        const double wall = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        cpuShare = (ThreadCpuSeconds() - host.feedCpuSeconds - cpu0) / wall;
        samplesPerSecond = (form.xaxis - x0) / wall;
        form.Button2Click();
    }
    state.counters["window_cpu_pct"] = 100 * cpuShare;
    // A loaded machine wakes the sampling thread late; the cost grows with the samples taken.
    state.counters["window_cpu_pct_at_200_per_s"] = samplesPerSecond > 0 ? 100 * cpuShare * 200 / samplesPerSecond : 0;
    state.counters["samples_per_s"] = samplesPerSecond;
    state.counters["points_per_series"] = form.Chart1->pointCount(0);
}
// Image refreshed every 50 ms (the default auto-update pause) and every 5 ms (new analogue values at
// every sample: no flat runs to leave out of the plot).
BENCHMARK(BM_IoMonitorFullRate)->Arg(50)->Arg(5)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
