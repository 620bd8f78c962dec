// Discovery against a virtual bus behind a USB adapter model with a 1 ms latency timer: devices at four
// rates across both protocol families, IDs 0-252 asked. Each run reports, in seconds:
//   first_s       the first device listed,
//   all_s         every device of the bus listed (right protocol, rate, ID and model),
//   run_s         the whole run,
//   floor_s       the wire-and-latency floor of the run: every probe's request and first reply byte on the
//                 wire, the longest return delay and the adapter's latency, nothing for the host.
// AbsentId reports the cost of one silent ID against that floor (per ID, in microseconds).

#include "ops/discovery/Discovery.h"
#include "ops/discovery/LinePort.h"
#include "tests/support/VirtualBusProcess.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <tuple>

namespace korven::discovery {
namespace {

using Clock = std::chrono::steady_clock;
using testsupport::VirtualBusProcess;

// protocol, rate, ID, model
using Expected = std::tuple<int, std::uint32_t, int, std::uint16_t>;
const std::set<Expected> kExpected = {
    {1, 1000000, 0, 12},   {1, 1000000, 253, 18},  // AX-12, AX-18
    {1, 57143, 7, 29},                              // MX-28 at its factory rate
    {2, 115200, 252, 350},                          // XL-320
    {3, 3000000, 5, 54024}, {3, 3000000, 150, 20531}};
const std::vector<std::string> kDevices = {"AX-12:0:1:1",  "AX-18:253:1:1",  "MX-28:7:34:1",
                                           "XL-320:252:2:2", "54024:5:5:3", "20531:150:5:3"};

std::vector<std::string> BusArgs(const std::vector<std::string>& devices) {
    auto args = VirtualBusProcess::deviceArgs(devices);
    args.insert(args.begin(), {"--latency", "1"});
    return args;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double FloorSeconds(const Discovery& discovery, std::size_t p1Ids, std::size_t p2Ids, microseconds latency) {
    double floor = 0;
    for (const PlanStep& s : discovery.plan()) {
        const bool v1 = s.family == Family::P1;
        const std::size_t request = v1 ? protocol::p1::PacketSize(0) : protocol::p2::PacketSize(0);
        floor += static_cast<double>(v1 ? p1Ids : p2Ids) * static_cast<double>(SilentIdFloor(request, s.rate, latency).count()) / 1e9;
    }
    return floor;
}

void RunDiscovery(benchmark::State& state, RateChoice rates) {
    VirtualBusProcess bus(BusArgs(kDevices));
    if (!bus.started()) throw std::runtime_error("no virtual bus");
    for (auto _ : state) {
        const auto port = LinePort::open(bus.ptyPath(), 1000000, std::chrono::milliseconds(1));
        if (!port) throw std::runtime_error("cannot open the bus");
        DiscoveryOptions options;
        options.rates = rates;
        Discovery discovery(port->probe(), options);
        const auto start = Clock::now();
        double first = 0;
        double all = 0;
        std::set<Expected> seen;
        const std::atomic<bool> never{false};
        const auto result = discovery.run(never, [&](const DiscoveredDevice& d) {
            if (first == 0) first = Seconds(Clock::now() - start);
            if (d.model && kExpected.contains({d.protocol, d.rate, d.id, *d.model})) seen.insert({d.protocol, d.rate, d.id, *d.model});
            if (seen.size() == kExpected.size() && all == 0) all = Seconds(Clock::now() - start);
        });
        const double run = Seconds(Clock::now() - start);
        state.SetIterationTime(run);
        state.counters["first_s"] = first;
        state.counters["all_s"] = all;
        state.counters["run_s"] = run;
        state.counters["floor_s"] = FloorSeconds(discovery, 254, 253, std::chrono::milliseconds(1));
        state.counters["listed"] = static_cast<double>(result.devices.size());
        if (all == 0) state.SkipWithError("not every device was listed right");
    }
}

void BM_DiscoverCommon(benchmark::State& state) { RunDiscovery(state, RateChoice::Common); }
void BM_DiscoverAll(benchmark::State& state) { RunDiscovery(state, RateChoice::All); }

// One pass of 253 silent IDs at 1000000 bit/s per family.
void BM_AbsentId(benchmark::State& state) {
    const auto family = static_cast<Family>(state.range(0));
    VirtualBusProcess bus(BusArgs({"AX-12:1:34:1"}));  // nothing at 1000000
    if (!bus.started()) throw std::runtime_error("no virtual bus");
    const auto port = LinePort::open(bus.ptyPath(), 1000000, std::chrono::milliseconds(1));
    if (!port) throw std::runtime_error("cannot open the bus");
    LineProbe& probe = port->probe();
    const std::size_t request = family == Family::P1 ? protocol::p1::PacketSize(0) : protocol::p2::PacketSize(0);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int id = 0; id < 253; ++id) benchmark::DoNotOptimize(probe.ping(family, static_cast<std::uint8_t>(id)));
        const double run = Seconds(Clock::now() - start);
        state.SetIterationTime(run);
        state.counters["per_id_us"] = run / 253 * 1e6;
        state.counters["floor_us"] =
            static_cast<double>(SilentIdFloor(request, 1000000, std::chrono::milliseconds(1)).count()) / 1e3;
        state.counters["window_us"] = static_cast<double>(
            Windows(request, kPingStatusBytes2, 1000000, std::chrono::milliseconds(1)).first.count()) / 1e3;
    }
}

BENCHMARK(BM_DiscoverCommon)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DiscoverAll)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AbsentId)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korven::discovery

BENCHMARK_MAIN();
