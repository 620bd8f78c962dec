// Table selection and value-column rendering of the largest table (the thermal camera's 9624 rows).
#include "grid/rules/GridTextModel.h"
#include "catalogue/selection/Selection.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace korven;

namespace {

constexpr std::uint16_t kThermCam = 20531;

std::vector<std::uint8_t> imageBytes(int n, std::uint8_t seed) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

void BM_SelectThermCamTable(benchmark::State& state) {
    (void)MemMapTHERMCAM();  // the constant table is built once per process
    for (auto _ : state) {
        WorkingTable w = SelectControlTable(3, kThermCam, false);
        benchmark::DoNotOptimize(w.rows.data());
    }
}
BENCHMARK(BM_SelectThermCamTable)->Unit(benchmark::kMicrosecond);

// Every value cell rendered and written: texts cleared before each forced pass.
void BM_ForcedTextPassAllRows(benchmark::State& state) {
    const WorkingTable w = SelectControlTable(3, kThermCam, false);
    GridTextModel m;
    m.reset(w);
    TDXAXRXMemoryMap image;
    const auto bytes = imageBytes(w.size(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        m.clearTexts();
        state.ResumeTiming();
        auto rows = m.storeAndShow(image, w, bytes, 0, false, true, {});
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(w.visibleRows());
}
BENCHMARK(BM_ForcedTextPassAllRows)->Unit(benchmark::kMicrosecond);

// A full read whose bytes did not change: compared, nothing rendered.
void BM_UnchangedPass(benchmark::State& state) {
    const WorkingTable w = SelectControlTable(3, kThermCam, false);
    GridTextModel m;
    m.reset(w);
    TDXAXRXMemoryMap image;
    const auto bytes = imageBytes(w.size(), 1);
    m.storeAndShow(image, w, bytes, 0, false, true, {});
    for (auto _ : state) {
        auto rows = m.storeAndShow(image, w, bytes, 0, false, false, {});
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMicrosecond);

// Auto update's step: all bytes changed, only the visible window (40 rows) rendered.
void BM_VisibleOnlyPass(benchmark::State& state) {
    const WorkingTable w = SelectControlTable(3, kThermCam, false);
    GridTextModel m;
    m.reset(w);
    TDXAXRXMemoryMap image;
    const auto a = imageBytes(w.size(), 1);
    const auto b = imageBytes(w.size(), 2);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        auto rows = m.storeAndShow(image, w, flip ? a : b, 0, true, false, {4000, 40});
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_VisibleOnlyPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
