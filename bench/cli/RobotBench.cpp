// korven-cli robot check of 20 XM430-W350 at 1 Mbps whose devices are where the robot file says, against
// reading those devices' tables once (backup of the 20 IDs: one Read All each, the least a comparison of
// their settings can do), side by side as real processes against korven-vbus behind a 1 ms adapter model.
// check also searches the bus for devices the file does not name (both protocol families at the rates of
// --rates); Arg(0) searches only 1000000 bit/s, Arg(1) the common rates, Arg(2) looks only where the
// file's devices are (--only-named), so the search costs a ping of each of its IDs.
// The search's own floor (Arg 0): every ID of both families at 1000000 bit/s, one silent ping window each
// (request, longest return delay, first reply byte, adapter latency).
// The floor: per device one read of its whole table (request 14 bytes, reply 11 + table bytes, 10 bits a
// byte), the factory return delay (500 us) and the adapter's latency (1 ms), nothing for the host.
#include "catalogue/servo/ServoFacts.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "ops/discovery/ProbeTiming.h"
#include "tests/support/Subprocess.h"
#include "tests/support/VirtualBusProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using korven::testsupport::RunProcess;
using korven::testsupport::VirtualBusProcess;

constexpr int kDevices = 20;

std::string cli() { return std::string(KORVEN_BIN_DIR) + "/korven-cli"; }

std::vector<std::string> busArgs() {
    std::vector<std::string> specs;
    for (int id = 1; id <= kDevices; ++id) specs.push_back("XM430-W350:" + std::to_string(id) + ":3:3");
    return VirtualBusProcess::adapterArgs(specs);
}

double floorSeconds() {
    const korven::ServoModel* m = korven::ServoFactsOf(3, 1020);
    const double bytes = 14.0 + 11.0 + (m != nullptr ? m->tableSize() : 0);
    return kDevices * (bytes * 10.0 / 1e6 + 500e-6 + 1e-3);
}

double searchFloorSeconds() {
    using korven::discovery::SilentIdFloor;
    const auto p1 = SilentIdFloor(8, 1000000, std::chrono::milliseconds(1));   // ping, protocol 1.0
    const auto p2 = SilentIdFloor(10, 1000000, std::chrono::milliseconds(1));  // ping, protocol 2.0
    return (254 - kDevices) * std::chrono::duration<double>(p1).count() +
           (253 - kDevices) * std::chrono::duration<double>(p2).count();
}

double timed(const std::vector<std::string>& args, benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = RunProcess(args, std::chrono::seconds(120));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.exitCode != 0) state.SkipWithError(("korven-cli failed: " + r.err).c_str());
    return s;
}

void BM_RobotCheckAgainstReads(benchmark::State& state) {
    VirtualBusProcess bus(busArgs());
    if (!bus.started()) {
        state.SkipWithError("no virtual bus");
        return;
    }
    const std::string rates = state.range(0) == 1 ? "common" : "1000000";
    char dir[] = "/tmp/korven-robot-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    const std::string file = std::string(dir) + "/robot.yaml";
    const std::string backup = std::string(dir) + "/backup.json";
    const auto init = RunProcess({cli(), "robot", "init", "--port", bus.ptyPath(), "--latency", "1", "--rates",
                                  "1000000", "--out", file},
                                 std::chrono::seconds(120));
    if (init.exitCode != 0) {
        state.SkipWithError(("robot init failed: " + init.err).c_str());
        return;
    }
    std::vector<std::string> reads{cli(), "backup", "--port", bus.ptyPath(), "--protocol", "3", "--baud", "1000000",
                                   "--out", backup};
    for (int id = 1; id <= kDevices; ++id) reads.insert(reads.end(), {"--id", std::to_string(id)});
    double checked = 0, read = 0;
    for (auto _ : state) {
        std::vector<std::string> check{cli(), "robot", "check", "--latency", "1", "--rates", rates, file};
        if (state.range(0) == 2) check.push_back("--only-named");
        const double c = timed(check, state);
        const double r = timed(reads, state);
        state.SetIterationTime(c);
        checked += c;
        read += r;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["check_s"] = checked / n;
    state.counters["reads_s"] = read / n;
    state.counters["ratio"] = checked / read;
    state.counters["floor_s"] = floorSeconds();
    if (state.range(0) == 0) state.counters["search_floor_s"] = searchFloorSeconds();
    std::remove(file.c_str());
    std::remove(backup.c_str());
    std::remove(dir);
}
BENCHMARK(BM_RobotCheckAgainstReads)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
