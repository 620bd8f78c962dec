// The packet decoder on one core: packets decoded and described per second, over a mix of both
// protocols' requests and replies as a bus carries them (target: above 1,000,000 packets/s); and the
// stream splitter over the same traffic as a listener hears it, in bytes per second (a 4.5 Mbps line
// carries 450,000 bytes/s).

#include "bus/trace/CaptionBook.h"
#include "bus/trace/PacketDecoder.h"
#include "bus/trace/StreamSplitter.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
