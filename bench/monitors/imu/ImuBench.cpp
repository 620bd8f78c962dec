// THiTimer's period at 50 ms (median and 99th percentile of 200 periods) and one viewer tick: the
// attitude out of an image, the box turned, a 400 x 400 view repainted.

#include "monitors/imu/Attitude.h"
#include "monitors/imu/AttitudeScene.h"
#include "monitors/imu/HiTimer.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace korven::monitors::imu;
using Clock = std::chrono::steady_clock;

// Built on the first call and shared by both benchmarks, since a process may hold only one
// application object. QGuiApplication keeps references to argc and argv, so both are static and
// outlive the call.
QGuiApplication& app() {
    static int argc = 1;
    static std::array<char*, 2> argv{const_cast<char*>("bench_monitors_imu"), nullptr};
    static QGuiApplication instance(argc, argv.data());
    return instance;
}

void BM_HiTimerPeriod50ms(benchmark::State& state) {
    app();
    constexpr std::size_t kPeriods = 200;
    for (auto _ : state) {
        std::vector<Clock::time_point> stamps;
        // 200 periods lie between 201 stamps; reserving them up front keeps a reallocation out of
        // the timed callback.
        stamps.reserve(kPeriods + 1);
        QEventLoop loop;
        THiTimer timer;
        timer.setInterval(50);
        timer.setOnTimer([&] {
            stamps.push_back(Clock::now());
            if (stamps.size() == kPeriods + 1) loop.quit();
        });
        timer.setEnabled(true);
        loop.exec();
        std::vector<double> periods;
        for (std::size_t i = 1; i < stamps.size(); ++i)
            periods.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
        std::sort(periods.begin(), periods.end());
        // With 200 sorted periods the median is index 100, the upper of the two middle values, and
        // the 99th percentile is index 198, the second longest.
        state.counters["median_ms"] = periods[periods.size() / 2];
        state.counters["p99_ms"] = periods[periods.size() * 99 / 100];
        state.counters["max_ms"] = periods.back();
        state.counters["dropped"] = static_cast<double>(timer.droppedTicks());
    }
}
// One iteration already takes about 10 s (200 periods of 50 ms). Wall time is reported because the
// thread mostly waits in the event loop.
BENCHMARK(BM_HiTimerPeriod50ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stores the float low byte first whatever the host's byte order: 1.0f (0x3F800000) becomes 00 00
// 80 3F. Nothing checks the range, so address + 3 must lie inside the image.
void putFloat(std::vector<std::uint8_t>& image, std::size_t address, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) image[address + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void BM_ImuTick400(benchmark::State& state) {
    app();
    std::vector<std::uint8_t> memory(10241);
    AttitudeScene scene;
    QImage view(400, 400, QImage::Format_ARGB32_Premultiplied);
    const ImuLayout layout = kNavcube2Layout;
    double t = 0;
    for (auto _ : state) {
        t += 0.05;
        // A slowly turning unit quaternion, different every tick.
        const double h = t / 2;
        putFloat(memory, layout.qx, static_cast<float>(0.2 * std::sin(h)));
        putFloat(memory, layout.qy, static_cast<float>(0.3 * std::cos(h)));
        putFloat(memory, layout.qz, static_cast<float>(std::sin(h) * 0.5));
        // The fourth component follows from unit length: 0.04, 0.09 and 0.25 are the squares of
        // the factors above. The radicand stays between 0.71 and 0.91, so the root is always real.
        putFloat(memory, layout.qw, static_cast<float>(std::sqrt(1 - 0.04 * std::sin(h) * std::sin(h) -
                                                                 0.09 * std::cos(h) * std::cos(h) -
                                                                 0.25 * std::sin(h) * std::sin(h))));
        scene.turnAbsolute(sceneTurn(readAttitude(memory, layout)));
        QPainter painter(&view);
        scene.paint(painter, view.size());
        // Painting ends inside the iteration, so its completion is timed and the pixels are
        // finished before they are read.
        painter.end();
        benchmark::DoNotOptimize(view.constBits());
    }
}
BENCHMARK(BM_ImuTick400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
