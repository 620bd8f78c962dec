// main() of the window benchmarks: the window harness's environment (private settings and runtime folders,
// the offscreen platform), one QApplication, then the benchmarks asked for on the command line.
#include "tests/app/gui/WindowHarness.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    korven::gui::test::PrepareEnvironment();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
