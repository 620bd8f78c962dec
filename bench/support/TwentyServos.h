#pragma once
// The bus of 20 XM430-W350 at 1 Mbps that `top` and the Robot View refresh, as the benchmarks set it up and
// measure it: the servos on korven-vbus with their Return Delay Time set, a run of korven-cli top timed by
// its own closing line, and the group-read floor of the table. The table's items lie at 11, 64, 70, 116, 126,
// 128, 132, 144 and 146: at the factory return delay (500 us, 50 byte times) one span of 11..146 is
// cheapest, at delay 0 three (11; 64..70; 116..146), each one (fast) sync read of all 20.

#include "buslib/protocol/Protocol2.h"
#include "tests/support/Subprocess.h"
#include "tests/support/VirtualBusProcess.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace korven::bench {

inline constexpr int kTwentyServos = 20;

inline std::string CliPath() { return std::string(KORVEN_BIN_DIR) + "/korven-cli"; }

// Processor time (user and system) of this process (RUSAGE_SELF) or of its ended children (RUSAGE_CHILDREN).
inline double CpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Refreshes a second the wire allows at 10 bits a byte, each reply after its return delay (`rdt` units of
// 2 us): by sync reads (a status packet per device), or by fast sync reads (`fast`: one reply with a part of
// 4 + length bytes per device after an 8-byte header), which the XM430 has.
inline double TwentyServoFloor(int rdt, bool fast, std::uint32_t rate = 1000000) {
    const double byteUs = 10.0 * 1e6 / rate;
    const std::vector<int> spans = rdt == 0 ? std::vector<int>{1, 7, 31} : std::vector<int>{136};
    double us = 0;
    for (const int length : spans) {
        const auto n = static_cast<std::size_t>(length);
        const std::size_t replies = fast ? 8 + kTwentyServos * (4 + n) : kTwentyServos * protocol::p2::PacketSize(1 + n);
        us += static_cast<double>(protocol::p2::PacketSize(4 + kTwentyServos) + replies) * byteUs +
              kTwentyServos * 2.0 * rdt;
    }
    return 1e6 / us;
}

// The 20 servos (IDs 1..20) on a virtual bus, their return delay set to `rdt`; false, with the benchmark
// marked, when the bus did not come up or a write failed.
inline bool StartTwentyServos(std::optional<testsupport::VirtualBusProcess>& bus, int rdt, benchmark::State& state) {
    std::vector<std::string> devices;
    for (int id = 1; id <= kTwentyServos; ++id) devices.push_back("XM430-W350:" + std::to_string(id) + ":3:3");
    bus.emplace(testsupport::VirtualBusProcess::deviceArgs(devices));
    if (!bus->started()) {
        state.SkipWithError("no virtual bus");
        return false;
    }
    for (int id = 1; id <= kTwentyServos; ++id) {
        const auto w = testsupport::RunProcess({CliPath(), "write", "--port", bus->ptyPath(), "--protocol", "3", "--baud",
                                                "1000000", "--offset", "100", "--id", std::to_string(id), "--address", "9",
                                                std::to_string(rdt)},
                                               std::chrono::seconds(30));
        if (w.exitCode != 0) {
            state.SkipWithError(("cannot set the return delay: " + w.err).c_str());
            return false;
        }
    }
    return true;
}

struct TopRun {
    double perSecond = 0;
    double cpu = 0;  // share of a core, the start-up reads of the 20 tables included
};

// One run of korven-cli top of the 20 servos; nothing, with the benchmark marked, when it failed.
inline std::optional<TopRun> RunTop(const testsupport::VirtualBusProcess& bus, int rdt, benchmark::State& state) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const auto r = testsupport::RunProcess({CliPath(), "top", "--port", bus.ptyPath(), "--protocol", "3", "--baud",
                                            "1000000", "--offset", "100", "--ids", "1-20", "--count",
                                            rdt == 0 ? "400" : "150", "--json"},
                                           std::chrono::seconds(120));
    const double used = CpuSeconds(RUSAGE_CHILDREN) - before;
    long long refreshes = 0;
    double seconds = 0;
    const auto at = r.err.rfind(" refreshes in ");
    const auto line = at == std::string::npos ? std::string::npos : r.err.rfind('\n', at);
    if (r.exitCode != 0 || at == std::string::npos ||
        std::sscanf(r.err.c_str() + (line == std::string::npos ? 0 : line + 1), "%lld refreshes in %lf s", &refreshes,
                    &seconds) != 2 ||
        seconds <= 0) {
        state.SkipWithError(("top failed: " + r.err).c_str());
        return std::nullopt;
    }
    return TopRun{static_cast<double>(refreshes) / seconds, used / seconds};
}

}  // namespace korven::bench
