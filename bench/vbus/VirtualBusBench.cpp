// How closely the virtual bus keeps its timing model (TimingModel.h) on a real pseudo-terminal, and what
// the simulation costs. The round-trip benchmarks report the model's figure as "model_us" next to the
// measured real time per exchange; the difference is scheduling latency of the machine.

#include "vbus/bus/VirtualBus.h"
#include "vbus/devices/DemoSet.h"
#include "vbus/pty/LineRate.h"
#include "vbus/pty/PtyServer.h"

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "buslib/protocol/WireTime.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace korven::vbus {
namespace {

using protocol::ProtocolVersion;

// Sends `request` and waits for one complete status packet; false on time-out.
bool Exchange(int fd, protocol::PacketParser& parser, const std::vector<std::uint8_t>& request) {
    [[maybe_unused]] const auto n = ::write(fd, request.data(), request.size());
    std::array<std::uint8_t, 16384> buffer{};
    while (true) {
        if (auto r = parser.next(); r && r->fault == protocol::ParseFault::None) return true;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) parser.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    }
}

void RoundTrip(benchmark::State& state, DeviceEntry device, std::vector<std::uint8_t> request, std::size_t replyBytes,
               std::uint32_t rate, std::chrono::microseconds returnDelay) {
    VirtualBus bus({device});
    PtyServer server(bus);
    const int fd = ::open(server.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    SetLineRate(fd, rate);
    protocol::PacketParser parser(device.generation == 1 ? ProtocolVersion::V1 : ProtocolVersion::V2);
    for (auto _ : state) {
        if (!Exchange(fd, parser, request)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    const auto model = protocol::WireTime(request.size(), rate) + returnDelay + protocol::WireTime(replyBytes, rate);
    state.counters["model_us"] = std::chrono::duration<double, std::micro>(model).count();
    ::close(fd);
}

void BM_Protocol1Ping(benchmark::State& state) {
    RoundTrip(state, {12, 1, 1, 1, {}}, protocol::p1::EncodeInstruction(1, protocol::instr::kPing, {}), 6, 1000000,
              std::chrono::microseconds(500));
}
BENCHMARK(BM_Protocol1Ping)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Protocol1ReadTable(benchmark::State& state) {
    RoundTrip(state, {12, 1, 1, 1, {}}, protocol::p1::EncodeInstruction(1, protocol::instr::kRead, std::vector<std::uint8_t>{0, 50}),
              56, 1000000, std::chrono::microseconds(500));
}
BENCHMARK(BM_Protocol1ReadTable)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Protocol1ReadTableAt57143(benchmark::State& state) {
    RoundTrip(state, {29, 1, 34, 1, {}}, protocol::p1::EncodeInstruction(1, protocol::instr::kRead, std::vector<std::uint8_t>{0, 74}),
              80, 57143, std::chrono::microseconds(500));
}
BENCHMARK(BM_Protocol1ReadTableAt57143)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ThermalImageRead(benchmark::State& state) {
    const std::vector<std::uint8_t> params{0, 0, 0x98, 0x25};  // address 0, 9624 bytes
    const auto request = protocol::p2::EncodeInstruction(200, protocol::instr::kRead, params);
    // Stuffing may lengthen the reply slightly; the model uses the unstuffed size.
    RoundTrip(state, {20531, 200, 3, 3, {}}, request, protocol::p2::PacketSize(1 + 9624), 1000000,
              std::chrono::microseconds(0));
}
BENCHMARK(BM_ThermalImageRead)->UseRealTime()->Unit(benchmark::kMillisecond);

// One 10 ms simulation step of the whole demo bus.
void BM_DemoBusTick(benchmark::State& state) {
    VirtualBus bus(DemoDevices());
    for (auto _ : state) bus.tick(0.01);
}
BENCHMARK(BM_DemoBusTick)->Unit(benchmark::kMicrosecond);

// Answering a full-table read in process (no terminal, no waiting).
void BM_HandleRead(benchmark::State& state) {
    VirtualBus bus(DemoDevices());
    protocol::Packet packet;
    packet.version = ProtocolVersion::V1;
    packet.id = 1;
    packet.instruction = protocol::instr::kRead;
    packet.params = {0, 50};
    packet.raw = protocol::p1::EncodeInstruction(1, protocol::instr::kRead, packet.params);
    LineTimeline line;
    for (auto _ : state) benchmark::DoNotOptimize(bus.handle(packet, 1000000, Clock::now(), line));
}
BENCHMARK(BM_HandleRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korven::vbus

BENCHMARK_MAIN();
