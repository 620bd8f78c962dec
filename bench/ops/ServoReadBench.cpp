// Read All and the auto update's cycle of an XM430-W350 at 1000000 bit/s on korven-vbus, against the wire
// floor: the bytes the exchanges put on the line at 10 bits a byte. Read All is one block read of the whole
// table (662 bytes); the auto update reads the table's items in the blocks of ServoReadSpans (0..251 and
// 578..661), leaving out the hole between them. Counters: cycles per second, and the wire floor's.

#include "catalogue/servo/ServoFacts.h"
#include "catalogue/servo/ServoRows.h"
#include "tests/ops/backup/OpenBusPort.h"
#include "tests/support/VirtualBusProcess.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

namespace korven::ops {
namespace {

constexpr std::uint32_t kRate = 1000000;
constexpr int kRequestBytes = 14;     // Protocol 2.0 read: header 4, ID, length 2, instruction, address 2, count 2, CRC 2
constexpr int kReplyOverhead = 11;    // status: header 4, ID, length 2, instruction, error, CRC 2

struct Bench {
    korven::testsupport::VirtualBusProcess bus{korven::testsupport::VirtualBusProcess::deviceArgs({"1020:1:3:3"})};
    test::OpenBusPort port{3, bus.ptyPath(), kRate, 15};
    const ServoModel& model = *FindServoModel(1020);
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(static_cast<std::size_t>(model.tableSize()));
    Bench() {
        if (!bus.started()) throw std::runtime_error("korven-vbus did not start");
        // Return Delay Time 0: the device answers at once (its factory 500 us would count twice a cycle).
        const std::uint8_t zero = 0;
        std::uint16_t status = 0;
        if (port.bus().WriteBlockData(port.handle(), 1, 9, &zero, 1, &status) == 0)
            throw std::runtime_error("cannot set the return delay");
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

double wireSeconds(int bytes) { return bytes * 10.0 / kRate; }

void read(Bench& b, benchmark::State& state, int start, int length) {
    std::uint16_t status = 0;
    if (b.port.bus().ReadBlockData(b.port.handle(), 1, static_cast<std::uint16_t>(start), b.image.data() + start,
                                   length, &status) == 0)
        state.SkipWithError("read failed");
}

void BM_XM430ReadAll(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) read(b, state, 0, b.model.tableSize());
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["wire floor cycles/s"] = 1.0 / wireSeconds(kRequestBytes + kReplyOverhead + b.model.tableSize());
}

void BM_XM430AutoUpdateCycle(benchmark::State& state) {
    Bench& b = bench();
    const auto spans = ServoReadSpans(b.model);
    int wire = 0;
    for (const auto& s : spans) wire += kRequestBytes + kReplyOverhead + s.length;
    for (auto _ : state)
        for (const auto& s : spans) read(b, state, s.start, s.length);
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["wire floor cycles/s"] = 1.0 / wireSeconds(wire);
    state.counters["reads"] = static_cast<double>(spans.size());
}

BENCHMARK(BM_XM430ReadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_XM430AutoUpdateCycle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace korven::ops

BENCHMARK_MAIN();
