// korven-cli watch of 3 AX-12 x 2 nearby items (Present Position and Present Speed: one 4-byte read per
// device) at 1 Mbps, as a real process against korven-vbus. The floor is the rate the wire and the
// devices' return delays allow: per device a read request of 8 bytes, the return delay (2 us a unit)
// and a reply of 10 bytes, at 10 bits a byte. Arg: the devices' Return Delay Time register (250 is the
// factory value, 0 the fastest a device can be set to). For comparison, the same three reads in a bare
// loop of the bus library in this process: what any client of the library reaches on this machine.
// The reply allowance is generous (100 ms), so that a busy machine does not turn late replies into lost
// devices. And the ceiling of this machine: the same bare loop against a responder on a bare
// pseudo-terminal pair that keeps the same timing model with nothing else in the way (it reads a request,
// sleeps until the modelled moment and writes the reply), so that what the pseudo-terminal and the
// machine's timers cost per transaction shows apart from what the tool costs. Run: cli_watch_bench.
#include "bus/binding/BusLibrary.h"
#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/WireTime.h"
#include "common/UniqueFd.h"
#include "bench/support/WatchRate.h"
#include "tests/support/Subprocess.h"
#include "tests/support/VirtualBusProcess.h"
#include "vbus/pty/PromptWakeups.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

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
        const auto r = korven::bench::WatchSamplesPerSecond(
            {cli(), "watch", "--port", bus.ptyPath(), "--protocol", "1", "--baud", "1000000", "--offset", "100", "--id",
             "1,2,3", "--item", "Present Position (L)", "--item", "38", "--duration", "5", "--csv", "/dev/null"},
            state);
        if (!r) return;
        rate = *r;
    }
    state.counters["floor_samples_per_s"] = floorRate(rdt);
    state.counters["samples_per_s"] = rate;
    state.counters["of_floor_pct"] = 100.0 * rate / floorRate(rdt);
}
BENCHMARK(BM_WatchThreeDevices)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

// Three rounds of reads of the bus library on `path` for five seconds: rounds per second against the floor.
void LibraryReads(benchmark::State& state, const std::string& path, int rdt) {
    korven::BusLibrary lib;
    korven::BusLibrary::setSearchFolder(KORVEN_BIN_DIR);
    if (!lib.load("varnel", "VN_")) {
        state.SkipWithError("no bus library");
        return;
    }
    const auto& b = lib.entries();
    const VarnelHandle h = b.OpenPort(path.c_str(), 1000000);
    if (h == 0) {
        state.SkipWithError("the port does not open");
        return;
    }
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

void BM_BareLibraryReads(benchmark::State& state) {
    const int rdt = static_cast<int>(state.range(0));
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"12:1:1:1", "12:2:1:1", "12:3:1:1"}));
    if (!startBus(bus, rdt, state)) return;
    LibraryReads(state, bus.ptyPath(), rdt);
}
BENCHMARK(BM_BareLibraryReads)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

// Answers every protocol-1 read on `master` with that many bytes from the ID asked, at the moment the wire
// and the return delay `rdt` allow after the request was seen, until `stop`.
void ModelResponder(int master, int rdt, const std::atomic<bool>& stop) {
    korven::vbus::RequestPromptWakeups();
    (void)::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    korven::protocol::PacketParser parser(korven::protocol::ProtocolVersion::V1);
    std::array<std::uint8_t, 512> buffer{};
    while (!stop.load()) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n <= 0) continue;
        const auto seen = std::chrono::steady_clock::now();
        parser.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        while (auto r = parser.next()) {
            const auto& request = r->packet;
            if (r->fault != korven::protocol::ParseFault::None || request.params.size() != 2) continue;
            const std::vector<std::uint8_t> data(request.params[1], 0);
            const std::vector<std::uint8_t> reply = korven::protocol::p1::EncodeStatus(r->id, 0, data);
            const auto due = seen + korven::protocol::WireTime(request.raw.size(), 1000000) +
                             std::chrono::microseconds(2 * rdt) + korven::protocol::WireTime(reply.size(), 1000000);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
            const timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
            }
            [[maybe_unused]] const ssize_t w = ::write(master, reply.data(), reply.size());
        }
    }
}

void BM_BarePseudoTerminalCeiling(benchmark::State& state) {
    const int rdt = static_cast<int>(state.range(0));
    korven::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<char, 128> name{};
    if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
        ::ptsname_r(master.get(), name.data(), name.size()) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    termios raw{};
    ::tcgetattr(master.get(), &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master.get(), TCSANOW, &raw);
    std::atomic<bool> stop{false};
    std::thread responder(ModelResponder, master.get(), rdt, std::cref(stop));
    LibraryReads(state, name.data(), rdt);
    stop = true;
    responder.join();
}
BENCHMARK(BM_BarePseudoTerminalCeiling)->Arg(250)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
