// korven-cli watch of 2 items from 3 servos at 1 Mbps as a real process against korven-vbus, side by side
// with loops of the bus library in this process over the same bus: one read per device (the single-read
// loop), one group read for all three (Protocol 2.0 sync read, Protocol 1.0 bulk read: what a client of
// the group reads reaches on this machine) and, under Protocol 2.0, one fast sync read for all three (the
// XM430 has it; watch then uses it). Arg: the servos' Return Delay Time register (250 is the factory
// value, 0 the fastest).
//
// Protocol 2.0: three XM430-W350, Present Velocity (128, 4 bytes) and Present Position (132, 4 bytes): one
// span of 8 bytes per device. Protocol 1.0: three MX-28, Present Position (36) and Present Speed (38): one
// span of 4 bytes. The floors are what the wire and the return delays allow, at 10 bits a byte:
//   single reads  per device a read request and its reply, and the return delay;
//   sync read     one request for all (Protocol 2.0 sync read, Protocol 1.0 bulk read), then the three
//                 replies, each after its return delay;
//   fast read     the sync read's request, then one reply: an 8-byte header and per device error, ID, its
//                 data and CRC, each part after its return delay.
// Run: cli_group_watch_bench.
#include "bus/binding/BusLibrary.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "bench/support/TwentyServos.h"
#include "bench/support/WatchRate.h"
#include "tests/support/Subprocess.h"
#include "tests/support/VirtualBusProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using korven::testsupport::RunProcess;
using korven::testsupport::VirtualBusProcess;

constexpr std::uint32_t kRate = 1000000;
constexpr int kDevices = 3;

struct Setup {
    int generation;
    std::vector<std::string> devices;
    std::uint16_t rdtAddress;
    std::uint16_t spanStart;
    int spanLength;
    std::vector<std::string> items;
};

const Setup& SetupOf(int generation) {
    static const Setup v2{3, {"XM430-W350:1:3:3", "XM430-W350:2:3:3", "XM430-W350:3:3:3"}, 9, 128, 8, {"132", "128"}};
    static const Setup v1{1, {"MX-28:1:1:1", "MX-28:2:1:1", "MX-28:3:1:1"}, 5, 36, 4, {"36", "38"}};
    return generation == 1 ? v1 : v2;
}

std::string cli() { return std::string(KORVEN_BIN_DIR) + "/korven-cli"; }
double ByteUs() { return 10.0 * 1e6 / kRate; }

std::size_t RequestBytes(int generation) {
    return generation == 1 ? korven::protocol::p1::PacketSize(2) : korven::protocol::p2::PacketSize(4);
}
std::size_t ReplyBytes(int generation, int data) {
    return generation == 1 ? korven::protocol::p1::PacketSize(static_cast<std::size_t>(data))
                           : korven::protocol::p2::PacketSize(1 + static_cast<std::size_t>(data));
}
std::size_t GroupRequestBytes(int generation) {
    return generation == 1 ? korven::protocol::p1::PacketSize(1 + 3 * kDevices)
                           : korven::protocol::p2::PacketSize(4 + kDevices);
}

// Samples a second the wire allows, one read per device or one group read for all.
double SingleFloor(const Setup& s, int rdt) {
    const double perDevice = static_cast<double>(RequestBytes(s.generation) + ReplyBytes(s.generation, s.spanLength)) *
                                 ByteUs() + 2.0 * rdt;
    return 1e6 / (kDevices * perDevice);
}
double GroupFloor(const Setup& s, int rdt) {
    const double us = static_cast<double>(GroupRequestBytes(s.generation) +
                                          kDevices * ReplyBytes(s.generation, s.spanLength)) * ByteUs() +
                      kDevices * 2.0 * rdt;
    return 1e6 / us;
}

double FastFloor(const Setup& s, int rdt) {
    const double us = (static_cast<double>(GroupRequestBytes(s.generation) + 8) + kDevices * (4.0 + s.spanLength)) * ByteUs() +
                      kDevices * 2.0 * rdt;
    return 1e6 / us;
}

bool StartBus(VirtualBusProcess& bus, const Setup& s, int rdt, benchmark::State& state) {
    if (!bus.started()) {
        state.SkipWithError("no virtual bus");
        return false;
    }
    for (int id = 1; id <= kDevices; ++id) {
        const auto w = RunProcess({cli(), "write", "--port", bus.ptyPath(), "--protocol", std::to_string(s.generation),
                                   "--baud", "1000000", "--offset", "100", "--id", std::to_string(id), "--address",
                                   std::to_string(s.rdtAddress), std::to_string(rdt)},
                                  std::chrono::seconds(30));
        if (w.exitCode != 0) {
            state.SkipWithError(("cannot set the return delay: " + w.err).c_str());
            return false;
        }
    }
    return true;
}

void Floors(benchmark::State& state, const Setup& s, int rdt, double rate) {
    state.counters["single_floor_per_s"] = SingleFloor(s, rdt);
    state.counters["group_floor_per_s"] = GroupFloor(s, rdt);
    state.counters["per_s"] = rate;
    state.counters["of_group_floor_pct"] = 100.0 * rate / GroupFloor(s, rdt);
    state.counters["of_single_floor_pct"] = 100.0 * rate / SingleFloor(s, rdt);
    if (s.generation != 1) {
        state.counters["fast_floor_per_s"] = FastFloor(s, rdt);
        state.counters["of_fast_floor_pct"] = 100.0 * rate / FastFloor(s, rdt);
    }
}

void BM_Watch(benchmark::State& state) {
    const Setup& s = SetupOf(static_cast<int>(state.range(0)));
    const int rdt = static_cast<int>(state.range(1));
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs(s.devices));
    if (!StartBus(bus, s, rdt, state)) return;
    double rate = 0;
    for (auto _ : state) {
        std::vector<std::string> args{cli(), "watch", "--port", bus.ptyPath(), "--protocol", std::to_string(s.generation),
                                      "--baud", "1000000", "--offset", "100", "--id", "1,2,3", "--duration", "5",
                                      "--csv", "/dev/null"};
        for (const std::string& item : s.items) args.insert(args.end(), {"--item", item});
        const auto r = korven::bench::WatchSamplesPerSecond(args, state);
        if (!r) return;
        rate = *r;
    }
    Floors(state, s, rdt, rate);
}

// Rounds a second of the bus library's loop: one read per device, one group read for all, or its fast form.
enum class Loop { Single, Group, Fast };
void LibraryLoop(benchmark::State& state, Loop loop) {
    const Setup& s = SetupOf(static_cast<int>(state.range(0)));
    const int rdt = static_cast<int>(state.range(1));
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs(s.devices));
    if (!StartBus(bus, s, rdt, state)) return;
    korven::BusLibrary lib;
    korven::BusLibrary::setSearchFolder(KORVEN_BIN_DIR);
    const auto variant = korven::BusVariantFor(s.generation);
    if (!lib.load(variant.baseName, variant.prefix)) {
        state.SkipWithError("no bus library");
        return;
    }
    const auto& b = lib.entries();
    const VarnelHandle h = b.OpenPort(bus.ptyPath().c_str(), kRate);
    if (h == 0) {
        state.SkipWithError("the port does not open");
        return;
    }
    b.SetTimeOutOffset(h, 100);
    const std::uint8_t ids[kDevices] = {1, 2, 3};
    std::vector<VarnelBulkItem> items;
    for (const std::uint8_t id : ids)
        items.push_back({id, 0, s.spanStart, static_cast<std::uint16_t>(s.spanLength)});
    std::vector<std::uint8_t> data(static_cast<std::size_t>(kDevices * s.spanLength));
    std::uint16_t statuses[kDevices] = {};
    double rate = 0;
    long long failed = 0;
    for (auto _ : state) {
        long long rounds = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            std::uint16_t status = 0;
            if (loop == Loop::Single) {
                for (const std::uint8_t id : ids)
                    if (b.ReadBlockData(h, id, s.spanStart, data.data(), s.spanLength, &status) == 0) ++failed;
            } else if (loop == Loop::Fast) {
                if (b.FastSyncReadData(h, s.spanStart, s.spanLength, ids, kDevices, data.data(), statuses, &status) == 0)
                    ++failed;
            } else if (s.generation == 1) {
                if (b.BulkReadData(h, items.data(), kDevices, data.data(), statuses, &status) == 0) ++failed;
            } else {
                if (b.SyncReadData(h, s.spanStart, s.spanLength, ids, kDevices, data.data(), statuses, &status) == 0)
                    ++failed;
            }
            ++rounds;
        }
        rate = static_cast<double>(rounds) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    b.ClosePort(h);
    Floors(state, s, rdt, rate);
    state.counters["failed"] = static_cast<double>(failed);
}

void BM_SingleReadLoop(benchmark::State& state) { LibraryLoop(state, Loop::Single); }
void BM_GroupReadLoop(benchmark::State& state) { LibraryLoop(state, Loop::Group); }
void BM_FastReadLoop(benchmark::State& state) { LibraryLoop(state, Loop::Fast); }

// korven-cli top of 20 XM430-W350 at 1 Mbps (TwentyServos.h): refreshes a second against the group-read
// floors (sync read and fast sync read), and the processor time of korven-cli a second of its run. The Robot
// View window of the same bus is measured beside it in monitors_robot_view_bench.
void BM_TopTwentyServos(benchmark::State& state) {
    const int rdt = static_cast<int>(state.range(0));
    std::optional<VirtualBusProcess> bus;
    if (!korven::bench::StartTwentyServos(bus, rdt, state)) return;
    korven::bench::TopRun top;
    for (auto _ : state) {
        const auto r = korven::bench::RunTop(*bus, rdt, state);
        if (!r) return;
        top = *r;
    }
    const double floor = korven::bench::TwentyServoFloor(rdt, false, kRate);
    const double fastFloor = korven::bench::TwentyServoFloor(rdt, true, kRate);
    state.counters["group_floor_per_s"] = floor;
    state.counters["fast_floor_per_s"] = fastFloor;
    state.counters["per_s"] = top.perSecond;
    state.counters["of_group_floor_pct"] = 100.0 * top.perSecond / floor;
    state.counters["of_fast_floor_pct"] = 100.0 * top.perSecond / fastFloor;
    state.counters["cpu_of_a_core_pct"] = 100.0 * top.cpu;
}
BENCHMARK(BM_TopTwentyServos)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

// Args: generation (3: Protocol 2.0, 1: Protocol 1.0), return delay.
void Cases(benchmark::internal::Benchmark* b) {
    for (const int generation : {3, 1})
        for (const int rdt : {250, 0}) b->Args({generation, rdt});
}
BENCHMARK(BM_Watch)->Apply(Cases)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_GroupReadLoop)->Apply(Cases)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SingleReadLoop)->Apply(Cases)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FastReadLoop)->Args({3, 250})->Args({3, 0})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
