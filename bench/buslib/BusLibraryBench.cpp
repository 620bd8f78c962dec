// Bus library transactions against the virtual bus program, compared with the wire time the bus models
// (request + return delay + reply at 10 bits per byte; the devices' return delay is set to 0 first).
//
// Targets: a Read All (74 bytes, protocol 1.0; 894 bytes, protocol 2.0) within 10 % + 0.3 ms of the
// modelled time at 57143, 1000000 and 3000000 bps; a ping to a silent ID at offset 0 within the wire time
// of ping and reply + 1 ms; a broadcast ping at 1 Mbps within 1 s with every device found; and little
// processor time while waiting (user + system time of 100 transactions).
//
// Counters: model_us (modelled time), limit_us (the target), over_us (mean time above the model),
// within (1 when the mean meets the target), cpu_ms_per_100 (processor time of 100 transactions).

#include "buslib/protocol/Protocol2.h"
#include "tests/buslib/VarnelBinding.h"
#include "tests/support/VirtualBusProcess.h"
#include "buslib/protocol/WireTime.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using korven::buslib::test::VarnelBinding;
using korven::testsupport::VirtualBusProcess;
using Clock = std::chrono::steady_clock;

double Micros(std::chrono::nanoseconds ns) { return static_cast<double>(ns.count()) / 1000.0; }

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// One virtual bus and one open handle per protocol generation, kept for the whole run.
struct Setup {
    std::unique_ptr<VirtualBusProcess> bus;
    std::unique_ptr<VarnelBinding> lib;
    VarnelHandle h = 0;
};

Setup& BusFor(int generation) {
    static std::map<int, Setup> setups;
    Setup& s = setups[generation];
    if (s.h != 0) return s;
    // Protocol 1.0: MX-28 at 57143, 1000000 and 3000000 (IDs 1, 2, 3).
    // Protocol 2.0: PRO servos at 57600 (heard at 57143, 0.8 % off), 1000000 and 3000000, plus four more at
    // 1000000 for the broadcast ping.
    const std::vector<std::string> specs =
        generation == 1 ? std::vector<std::string>{"MX-28:1:34:1", "MX-28:2:1:1", "MX-28:3:252:1"}
                        : std::vector<std::string>{"54024:1:1:3", "54024:2:3:3", "54024:3:5:3", "54024:10:3:3",
                                                   "54024:11:3:3", "54024:120:3:3", "54024:252:3:3"};
    s.bus = std::make_unique<VirtualBusProcess>(VirtualBusProcess::deviceArgs(specs));
    s.lib = std::make_unique<VarnelBinding>(generation);
    s.h = s.lib->OpenPort(s.bus->ptyPath().c_str(), 1'000'000);
    s.lib->SetTimeOutOffset(s.h, 20);
    // Return delay 0, so the model is the wire time alone.
    const std::uint16_t rdt = generation == 1 ? 5 : 9;
    const std::uint32_t rates[] = {57143, 1'000'000, 3'000'000};
    for (std::uint8_t id = 1; id <= 3; ++id) {
        std::uint16_t st = 0;
        s.lib->SetBaudrate(s.h, rates[id - 1]);
        s.lib->WriteByteData(s.h, id, rdt, 0, &st);
    }
    return s;
}

std::uint8_t IdForRate(std::uint32_t rate) { return rate == 57143 ? 1 : rate == 1'000'000 ? 2 : 3; }

void ReadAll(benchmark::State& state, int generation) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    Setup& s = BusFor(generation);
    if (s.h == 0 || !s.lib->SetBaudrate(s.h, rate)) {
        state.SkipWithError("no bus");
        return;
    }
    const std::uint8_t id = IdForRate(rate);
    const std::size_t size = generation == 1 ? 74 : 894;
    std::vector<std::uint8_t> table(size);
    std::uint16_t st = 0;
    if (!s.lib->ReadBlockData(s.h, id, 0, table.data(), static_cast<std::int32_t>(size), &st)) {
        state.SkipWithError("device does not answer");
        return;
    }
    // What the bus models: request, reply (with its stuffing bytes under protocol 2.0), no return delay.
    std::size_t request = 0, reply = 0;
    if (generation == 1) {
        request = 8;
        reply = 6 + size;
    } else {
        std::vector<std::uint8_t> region = {0x55, static_cast<std::uint8_t>(st)};
        region.insert(region.end(), table.begin(), table.end());
        request = 14;
        reply = 9 + region.size() + korven::protocol::p2::StuffingCount(region);
    }
    const double model = Micros(korven::protocol::WireTime(request + reply, rate));
    const double limit = model * 1.10 + 300.0;

    std::int64_t failures = 0;
    double total = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!s.lib->ReadBlockData(s.h, id, 0, table.data(), static_cast<std::int32_t>(size), &st)) ++failures;
        total += Micros(Clock::now() - t0);
    }
    const double cpu = CpuSeconds() - cpu0;
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["model_us"] = model;
    state.counters["limit_us"] = limit;
    state.counters["over_us"] = mean - model;
    state.counters["within"] = mean <= limit ? 1 : 0;
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["cpu_ms_per_100"] = cpu * 1000.0 * 100.0 / static_cast<double>(state.iterations());
}

void BM_ReadAllProtocol1(benchmark::State& state) { ReadAll(state, 1); }
void BM_ReadAllProtocol2(benchmark::State& state) { ReadAll(state, 3); }

// A ping to an ID nobody has, offset 0: the reply time-out decides. The IDs change from ping to ping as in
// a scan; pinging the same silent ID again first lets its previous reply window pass (see the late-reply
// rule in varnel.h), which the *SameId variants show.
void PingSilent(benchmark::State& state, int generation, bool sameId) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    Setup& s = BusFor(generation);
    if (s.h == 0 || !s.lib->SetBaudrate(s.h, rate)) {
        state.SkipWithError("no bus");
        return;
    }
    s.lib->SetTimeOutOffset(s.h, 0);
    const std::size_t bytes = generation == 1 ? 6 + 6 : 10 + 14;
    const double wire = Micros(korven::protocol::WireTime(bytes, rate));
    double total = 0;
    std::int64_t answered = 0;
    const double cpu0 = CpuSeconds();
    std::uint8_t id = 130;  // 130 .. 229: nobody there
    for (auto _ : state) {
        std::uint16_t st = 0;
        if (!sameId) id = static_cast<std::uint8_t>(id == 229 ? 130 : id + 1);
        const auto t0 = Clock::now();
        if (s.lib->Ping(s.h, id, &st)) ++answered;
        total += Micros(Clock::now() - t0);
    }
    const double cpu = CpuSeconds() - cpu0;
    s.lib->SetTimeOutOffset(s.h, 20);
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["model_us"] = wire;
    state.counters["limit_us"] = wire + 1000.0;
    state.counters["over_us"] = mean - wire;
    state.counters["within"] = mean <= wire + 1000.0 ? 1 : 0;
    state.counters["answered"] = static_cast<double>(answered);
    state.counters["cpu_ms_per_100"] = cpu * 1000.0 * 100.0 / static_cast<double>(state.iterations());
}

void BM_PingSilentProtocol1(benchmark::State& state) { PingSilent(state, 1, false); }
void BM_PingSilentProtocol2(benchmark::State& state) { PingSilent(state, 3, false); }
void BM_PingSilentSameIdProtocol1(benchmark::State& state) { PingSilent(state, 1, true); }

// Broadcast ping at 1 Mbps with five devices at that rate.
void BM_BroadcastPing(benchmark::State& state) {
    Setup& s = BusFor(3);
    if (s.h == 0 || !s.lib->SetBaudrate(s.h, 1'000'000)) {
        state.SkipWithError("no bus");
        return;
    }
    s.lib->SetTimeOutOffset(s.h, 1);
    std::vector<std::uint8_t> records(256 * 3);
    std::int32_t found = 0;
    double worst = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        std::int32_t count = 253;
        std::uint16_t st = 0;
        const auto t0 = Clock::now();
        s.lib->Ping2(s.h, &count, records.data(), &st);
        worst = std::max(worst, Micros(Clock::now() - t0));
        found = count;
    }
    const double cpu = CpuSeconds() - cpu0;
    s.lib->SetTimeOutOffset(s.h, 20);
    state.counters["found"] = found;
    state.counters["worst_ms"] = worst / 1000.0;
    state.counters["within"] = (worst <= 1e6 && found == 5) ? 1 : 0;
    state.counters["cpu_ms_per_call"] = cpu * 1000.0 / static_cast<double>(state.iterations());
}

// A two-byte read at 3 Mbps without and with the packet trace (the extra entry SetTrace): the time and the
// processor time of one transaction. Tracing off is what every program pays that does not ask for a trace.
void TraceCollect(void* context, const VarnelTraceEvent* e) {
    auto* bytes = static_cast<std::size_t*>(context);
    *bytes += static_cast<std::size_t>(e->count);
}

void BM_ReadTrace(benchmark::State& state) {
    const bool on = state.range(0) != 0;
    Setup& s = BusFor(1);
    auto setTrace = reinterpret_cast<VarnelSetTraceFn>(::dlsym(s.lib->handle, "VN_SetTrace"));
    if (s.h == 0 || setTrace == nullptr || !s.lib->SetBaudrate(s.h, 3'000'000)) {
        state.SkipWithError("no bus");
        return;
    }
    std::size_t traced = 0;
    setTrace(s.h, on ? &TraceCollect : nullptr, &traced);
    std::array<std::uint8_t, 2> value{};
    std::int64_t failures = 0;
    double total = 0;
    const double cpu0 = CpuSeconds();
    for (auto _ : state) {
        std::uint16_t st = 0;
        const auto t0 = Clock::now();
        if (!s.lib->ReadBlockData(s.h, 3, 36, value.data(), 2, &st)) ++failures;
        total += Micros(Clock::now() - t0);
    }
    const double cpu = CpuSeconds() - cpu0;
    setTrace(s.h, nullptr, nullptr);
    state.counters["mean_us"] = total / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_call"] = cpu * 1e6 / static_cast<double>(state.iterations());
    state.counters["traced_bytes_per_call"] = static_cast<double>(traced) / static_cast<double>(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_ReadTrace)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllProtocol1)->Arg(57143)->Arg(1'000'000)->Arg(3'000'000)->Iterations(100)->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllProtocol2)->Arg(1'000'000)->Arg(3'000'000)->Iterations(100)->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllProtocol2)->Arg(57143)->Iterations(20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PingSilentProtocol1)->Arg(57143)->Arg(1'000'000)->Arg(3'000'000)->Iterations(100)->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PingSilentProtocol2)->Arg(57143)->Arg(1'000'000)->Arg(3'000'000)->Iterations(100)->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PingSilentSameIdProtocol1)->Arg(1'000'000)->Iterations(100)->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadcastPing)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
