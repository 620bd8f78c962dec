// korven-cli watch of 3 AX-12 x 2 nearby items (Present Position and Present Speed: one 4-byte read per
// device) at 1 Mbps, as a real process against korven-vbus. The floor is the rate the wire and the
// devices' return delays allow: per device a read request of 8 bytes, the return delay (2 us a unit)
// and a reply of 10 bytes, at 10 bits a byte. Arg: the devices' Return Delay Time register (250 is the
// factory value, 0 the fastest a device can be set to). For comparison, the same three reads in a bare
// loop of the bus library in this process: what any client of the library reaches on this machine.
// The reply allowance is generous (100 ms), so that a busy machine does not turn late replies into lost
// devices. Run: cli_watch_bench.
#include "bus/binding/BusLibrary.h"
#include "tests/support/Subprocess.h"
#include "tests/support/VirtualBusProcess.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using korven::testsupport::RunProcess;
using korven::testsupport::VirtualBusProcess;

constexpr double kRate = 1000000.0;
constexpr int kDevices = 3;

std::string cli() { return std::string(KORVEN_BIN_DIR) + "/korven-cli"; }

// Three AX-12 at 1 Mbps with their return delay set; false when the bus or a write failed.
bool startBus(VirtualBusProcess& bus, int rdt, benchmark::State& state) {
    if (!bus.started()) {
        state.SkipWithError("no virtual bus");
        return false;
    }
    for (int id = 1; id <= kDevices; ++id) {
        const auto w = RunProcess({cli(), "write", "--port", bus.ptyPath(), "--protocol", "1", "--baud", "1000000",
                                   "--offset", "100", "--id", std::to_string(id), "--address", "5", std::to_string(rdt)},
                                  std::chrono::seconds(30));
        if (w.exitCode != 0) {
            state.SkipWithError(("cannot set the return delay: " + w.err).c_str());
            return false;
        }
    }
    return true;
}

double floorRate(int rdt) {
    const double byteUs = 10.0 / kRate * 1e6;
    const double perDeviceUs = 8 * byteUs + 2.0 * rdt + 10 * byteUs;
    return 1e6 / (kDevices * perDeviceUs);
}

void BM_WatchThreeDevices(benchmark::State& state) {
    const int rdt = static_cast<int>(state.range(0));
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"12:1:1:1", "12:2:1:1", "12:3:1:1"}));
    if (!startBus(bus, rdt, state)) return;
    double rate = 0;
    for (auto _ : state) {
        const auto r = RunProcess({cli(), "watch", "--port", bus.ptyPath(), "--protocol", "1", "--baud", "1000000",
                                   "--offset", "100", "--id", "1,2,3", "--item", "Present Position (L)", "--item", "38", "--duration",
                                   "5", "--csv", "/dev/null"},
                                  std::chrono::seconds(60));
        long long samples = 0;
        double seconds = 0;
        const auto at = r.err.find(" samples in ");
        if (r.exitCode != 0 || at == std::string::npos || r.err.find("stopped answering") != std::string::npos ||
            std::sscanf(r.err.c_str() + r.err.rfind('\n', at) + 1, "%lld samples in %lf s", &samples, &seconds) != 2) {
            state.SkipWithError(("watch failed: " + r.err).c_str());
            return;
        }
        rate = static_cast<double>(samples) / seconds;
    }
    state.counters["floor_samples_per_s"] = floorRate(rdt);
    state.counters["samples_per_s"] = rate;
    state.counters["of_floor_pct"] = 100.0 * rate / floorRate(rdt);
}
BENCHMARK(BM_WatchThreeDevices)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

void BM_BareLibraryReads(benchmark::State& state) {
    const int rdt = static_cast<int>(state.range(0));
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"12:1:1:1", "12:2:1:1", "12:3:1:1"}));
    if (!startBus(bus, rdt, state)) return;
    korven::BusLibrary lib;
    korven::BusLibrary::setSearchFolder(KORVEN_BIN_DIR);
    if (!lib.load("varnel", "VN_")) {
        state.SkipWithError("no bus library");
        return;
    }
    const auto& b = lib.entries();
    const VarnelHandle h = b.OpenPort(bus.ptyPath().c_str(), 1000000);
    b.SetTimeOutOffset(h, 100);
    double rate = 0;
    long long failed = 0;
    for (auto _ : state) {
        long long rounds = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            for (std::uint8_t id = 1; id <= kDevices; ++id) {
                std::uint8_t buf[4];
                std::uint16_t status = 0;
                if (b.ReadBlockData(h, id, 36, buf, 4, &status) == 0) ++failed;
            }
            ++rounds;
        }
        rate = static_cast<double>(rounds) /
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    b.ClosePort(h);
    state.counters["floor_rounds_per_s"] = floorRate(rdt);
    state.counters["rounds_per_s"] = rate;
    state.counters["of_floor_pct"] = 100.0 * rate / floorRate(rdt);
    state.counters["failed_reads"] = static_cast<double>(failed);
}
BENCHMARK(BM_BareLibraryReads)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
