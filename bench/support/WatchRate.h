#pragma once
// One run of `korven-cli watch`, timed by its own closing line ("N samples in S s"): the samples per second,
// or nothing with the benchmark marked failed when the run failed or a device stopped answering.

#include "tests/support/Subprocess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace korven::bench {

inline std::optional<double> WatchSamplesPerSecond(const std::vector<std::string>& args, benchmark::State& state) {
    const auto r = testsupport::RunProcess(args, std::chrono::seconds(60));
    long long samples = 0;
    double seconds = 0;
    const auto at = r.err.find(" samples in ");
    if (r.exitCode != 0 || at == std::string::npos || r.err.find("stopped answering") != std::string::npos ||
        std::sscanf(r.err.c_str() + r.err.rfind('\n', at) + 1, "%lld samples in %lf s", &samples, &seconds) != 2) {
        state.SkipWithError(("watch failed: " + r.err).c_str());
        return std::nullopt;
    }
    return static_cast<double>(samples) / seconds;
}

}  // namespace korven::bench
