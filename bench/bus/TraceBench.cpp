// The packet decoder on one core: packets decoded and described per second, over a mix of both
// protocols' requests and replies as a bus carries them (target: above 1,000,000 packets/s); the stream
// splitter over the same traffic as a listener hears it, in bytes per second; and the listener keeping up
// with a line at 4.5 Mbps full load (450,000 bytes/s) without losing a byte.

#include "bus/trace/CaptionBook.h"
#include "bus/trace/PacketDecoder.h"
#include "bus/trace/ListenPort.h"
#include "bus/trace/SniffAnalyzer.h"
#include "bus/trace/StreamSplitter.h"
#include "bus/trace/TraceLines.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace korven;
using Bytes = std::vector<std::uint8_t>;

struct Sample {
    Bytes raw;
    trace::Role role;
};

// An auto update's traffic: reads of a few items and their replies, a write, a ping, a Read All.
std::vector<Sample> Traffic() {
    std::vector<Sample> t;
    const auto add1 = [&](Bytes b, trace::Role r) { t.push_back({std::move(b), r}); };
    using R = trace::Role;
    add1(protocol::p1::EncodeInstruction(1, 2, Bytes{36, 2}), R::Instruction);
    add1(protocol::p1::EncodeStatus(1, 0, Bytes{0x00, 0x02}), R::Status);
    add1(protocol::p1::EncodeInstruction(1, 3, Bytes{30, 0x00, 0x02}), R::Instruction);
    add1(protocol::p1::EncodeStatus(1, 0, Bytes{}), R::Status);
    add1(protocol::p1::EncodeInstruction(2, 1, Bytes{}), R::Instruction);
    add1(protocol::p1::EncodeInstruction(1, 2, Bytes{0, 74}), R::Instruction);
    add1(protocol::p1::EncodeStatus(1, 0, Bytes(74, 0x11)), R::Status);
    add1(protocol::p2::EncodeInstruction(1, 2, Bytes{0x84, 0, 4, 0}), R::Instruction);
    add1(protocol::p2::EncodeStatus(1, 0, Bytes{1, 2, 3, 4}), R::Status);
    add1(protocol::p2::EncodeInstruction(1, 3, Bytes{0x74, 0, 0, 2, 0, 0}), R::Instruction);
    add1(protocol::p2::EncodeStatus(1, 0x80, Bytes{}), R::Status);
    add1(protocol::p2::EncodeInstruction(0xFE, 0x83, Bytes{0x74, 0, 4, 0, 1, 1, 2, 3, 4, 2, 5, 6, 7, 8}), R::Instruction);
    return t;
}

void DecodeAndDescribe(benchmark::State& state) {
    const auto traffic = Traffic();
    trace::CaptionBook book(1);
    book.setModel(1, 29);
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = traffic[i];
        i = i + 1 == traffic.size() ? 0 : i + 1;
        const auto p = trace::DecodePacket(s.raw, s.role);
        std::string text = trace::Summary(*p, &book);
        text += trace::ErrorWords(p->protocol, p->error);
        benchmark::DoNotOptimize(text);
    }
    state.counters["packets_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeAndDescribe);

void SplitStream(benchmark::State& state) {
    Bytes stream;
    for (const Sample& s : Traffic()) stream.insert(stream.end(), s.raw.begin(), s.raw.end());
    std::size_t bytes = 0, packets = 0;
    trace::StreamSplitter splitter(trace::StreamProtocol::Auto);
    for (auto _ : state) {
        // As a listener reads them: pieces of 64 bytes.
        for (std::size_t at = 0; at < stream.size(); at += 64) {
            splitter.feed(std::span<const std::uint8_t>(stream).subspan(at, std::min<std::size_t>(64, stream.size() - at)));
            while (auto p = splitter.next()) ++packets;
        }
        bytes += stream.size();
    }
    state.counters["bytes_per_s"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
    state.counters["packets_per_s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(SplitStream);

// The listener's whole path on a line at 4.5 Mbps full load (450,000 bytes/s at 10 bits a byte): bytes
// written to a pseudo-terminal at that pace by another thread, read by the listening port, split, paired
// and printed as lines (to a string stream). Counters: the bytes read against those written (lost_bytes
// must be 0), the rate achieved, and the listener's processor time as a share of one core.
void SniffFullLoad(benchmark::State& state) {
    Bytes traffic;
    for (int i = 0; i < 50; ++i)
        for (const Sample& s : Traffic())
            if (s.raw[2] != 0xFD) traffic.insert(traffic.end(), s.raw.begin(), s.raw.end());  // protocol 1.0 only
    constexpr double kBytesPerSecond = 450'000.0;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    std::string error;
    auto port = trace::ListenPort::open(::ptsname(master), 4'500'000, error);
    if (!port) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::uint64_t written = 0, read = 0, lines = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        const auto t0 = std::chrono::steady_clock::now();
        std::thread writer([&] {
            // Two seconds of full load, in pieces of 1 ms.
            const std::size_t perMs = static_cast<std::size_t>(kBytesPerSecond / 1000.0);
            std::size_t at = 0;
            for (int ms = 0; ms < 2000; ++ms) {
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(ms));
                for (std::size_t left = perMs; left > 0;) {
                    const std::size_t n = std::min(left, traffic.size() - at);
                    pollfd p{master, POLLOUT, 0};
                    ::poll(&p, 1, 100);
                    const ssize_t w = ::write(master, traffic.data() + at, n);
                    if (w <= 0) continue;
                    written += static_cast<std::uint64_t>(w);
                    left -= static_cast<std::size_t>(w);
                    at = (at + static_cast<std::size_t>(w)) % traffic.size();
                }
            }
            done = true;
        });
        std::ostringstream out;
        trace::CaptionBook book(1);
        trace::SniffAnalyzer analyzer(trace::StreamProtocol::Auto, [&](trace::TraceRecord&& r) {
            for (const auto& line : trace::LinesOf(r, 1, &book)) {
                out << trace::TextLine(line, 0) << '\n';
                ++lines;
            }
            if (out.tellp() > (1 << 20)) out.str({});
        });
        timespec c0{}, c1{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        std::array<std::uint8_t, 65536> buffer{};
        int quietAfterDone = 0;
        while (quietAfterDone < 3) {
            std::size_t n = 0;
            const auto got = port->read(buffer, std::chrono::milliseconds(10), n);
            if (got == trace::ListenPort::Read::Data) {
                read += n;
                analyzer.feed(std::span<const std::uint8_t>(buffer.data(), n), 0);
            } else if (done) {
                ++quietAfterDone;
            }
        }
        analyzer.finish(0);
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        writer.join();
        cpu += static_cast<double>(c1.tv_sec - c0.tv_sec) + static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e9;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    ::close(master);
    state.counters["written_bytes"] = static_cast<double>(written);
    state.counters["lost_bytes"] = static_cast<double>(written - read);
    state.counters["bytes_per_s"] = static_cast<double>(read) / wall;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["listener_cpu_share"] = cpu / wall;
}
BENCHMARK(SniffFullLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
