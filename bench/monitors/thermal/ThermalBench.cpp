// The thermal viewer's per-frame costs: one frame step (copy, range, render, colour bar when the palette
// changed) and the scaling of the 80 x 60 frame to view sizes with each kernel.

#include "monitors/thermal/FrameStep.h"
#include "monitors/thermal/Resampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace korven::monitors::thermal;

std::vector<std::uint8_t> cameraImage() {
    std::vector<std::uint8_t> m(10241, 0);
    for (int i = 0; i < kFramePixels; ++i) {
        const int x = i % kFrameWidth, y = i / kFrameWidth;
        const double warm = 900.0 * std::exp(-((x - 30) * (x - 30) + (y - 20) * (y - 20)) / 98.0);
        const auto v = static_cast<std::uint16_t>(7800 + x - y + warm);
        m[kImageAddress + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xFFu);
        m[kImageAddress + 2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return m;
}

// Range 0: the palette stays; range 1: it changes every frame, so the colour bar is redrawn each time.
void BM_FrameStep(benchmark::State& state) {
    const std::vector<std::uint8_t> memory = cameraImage();
    ThermalFrameStep step;
    step.begin(1);
    const bool paletteChanges = state.range(0) != 0;
    int palette = 1;
    for (auto _ : state) {
        if (paletteChanges) palette = palette == 1 ? 16 : 1;
        FrameLabels labels = step.step(memory, {palette, 2, true, true});
        benchmark::DoNotOptimize(labels);
        benchmark::DoNotOptimize(step.frame().constBits());
    }
}
BENCHMARK(BM_FrameStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Resample(benchmark::State& state) {
    const std::vector<std::uint8_t> memory = cameraImage();
    ThermalFrameStep step;
    step.begin(16);
    step.step(memory, {16, 0, true, true});
    const auto kernel = static_cast<Kernel>(state.range(0));
    const QSize size(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    Resampler r;
    QImage view;
    for (auto _ : state) {
        r.resampleInto(step.frame(), size, kernel, view);
        benchmark::DoNotOptimize(view.constBits());
    }
    state.SetLabel(std::string(KernelName(kernel)));
}
BENCHMARK(BM_Resample)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1280}, {960}})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {640}, {480}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
