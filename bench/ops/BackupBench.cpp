// Backup and restore of the demo bus's protocol-1 devices at 1000000 bit/s against what they must send
// on the wire: a backup is one Read All per device; a restore is one Read All per device to plan, one block
// write per differing item, and one Read All to verify. The "OnWire" benchmarks send exactly those
// transactions through the bus library and nothing else; the others run the backup core. The core may take
// at most 20 % longer than its wire benchmark.

#include "ops/backup/BackupRun.h"
#include "ops/backup/JsonDocument.h"
#include "grid/rules/ValueText.h"
#include "ops/backup/RestoreApply.h"
#include "ops/backup/SettingsRows.h"
#include "tests/support/VirtualBusProcess.h"
#include "tests/ops/backup/OpenBusPort.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace korven::ops {
namespace {

constexpr std::uint32_t kRate = 1000000;

struct Bench {
    // The protocol-1 devices of `korven-vbus --demo` at 1000000 bit/s.
    korven::testsupport::VirtualBusProcess bus{korven::testsupport::VirtualBusProcess::deviceArgs({"12:1:1:1", "18:2:1:1", "13:100:1:1", "20532:101:1:1", "16416:200:1:1"})};
    test::OpenBusPort port{1, bus.ptyPath(), kRate, 15};
    std::vector<DeviceLocation> devices;
    std::vector<int> tableLengths;
    std::vector<int> changed;            // per device, the one-byte settings item the restores change
    std::vector<SavedDevice> states[2];  // the saved devices with that item at 0 and at 1

    Bench() {
        for (const int id : {1, 2, 100, 101, 200}) {
            DeviceRead r = ReadDeviceAt(port, {id, kRate, 0}, false);
            if (!r.device) throw std::runtime_error(r.failure);
            devices.push_back({id, kRate, r.device->modelWord()});
            tableLengths.push_back(r.device->tableSize());
            // The first settings item after the ID and the rate (return delay, output mode, pin config).
            const int address = SettingsAddresses(r.device->table(), false).at(2);
            changed.push_back(address);
            const TMemMapInfo& info = r.device->table().rows[static_cast<std::size_t>(address)];
            for (int s = 0; s < 2; ++s) {
                SavedDevice saved = SaveDevice(*r.device, id, kRate);
                for (SavedRow& row : saved.rows)
                    if (row.address == address)
                        row.text = ValueText(info, std::vector<std::uint8_t>{static_cast<std::uint8_t>(s)});
                states[s].push_back(std::move(saved));
            }
        }
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_BackupOnWire(benchmark::State& state) {
    Bench& b = bench();
    std::vector<std::uint8_t> buffer(TDXAXRXMemoryMap::kSize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < b.devices.size(); ++i) {
            std::uint16_t status = 0;
            if (b.port.bus().ReadBlockData(b.port.handle(), static_cast<std::uint8_t>(b.devices[i].id), 0, buffer.data(),
                                           b.tableLengths[i], &status) == 0)
                state.SkipWithError("read failed");
        }
    }
}

void BM_Backup(benchmark::State& state) {
    Bench& b = bench();
    const auto path = std::filesystem::temp_directory_path() / ("korven-bench-" + std::to_string(::getpid()) + ".json");
    const bool toFile = state.range(0) != 0;
    for (auto _ : state) {
        BackupFile file = NewBackupFile(1);
        for (DeviceBackup& d : BackupDevices(b.port, b.devices, false)) {
            if (!d.saved) state.SkipWithError(d.failure.c_str());
            else file.devices.push_back(std::move(*d.saved));
        }
        if (toFile)
            WriteBackupFile(path, file);
        else
            benchmark::DoNotOptimize(FormatBackupFile(file));
    }
    std::filesystem::remove(path);
}

// Six XM430-W350 at 1000000 bit/s under Protocol 2.0: the backup core, which reads their tables in one
// bulk read, beside a Read All of each device in turn.
struct Bench2 {
    korven::testsupport::VirtualBusProcess bus{korven::testsupport::VirtualBusProcess::deviceArgs(
        {"XM430-W350:1:3:3", "XM430-W350:2:3:3", "XM430-W350:3:3:3", "XM430-W350:4:3:3", "XM430-W350:5:3:3",
         "XM430-W350:6:3:3"})};
    test::OpenBusPort port{3, bus.ptyPath(), kRate, 15};
    std::vector<DeviceLocation> devices;
    Bench2() {
        for (int id = 1; id <= 6; ++id) devices.push_back({id, kRate, 1020});
    }
};

Bench2& bench2() {
    static Bench2 b;
    return b;
}

void BM_BackupSixServos(benchmark::State& state) {
    Bench2& b = bench2();
    const bool grouped = state.range(0) != 0;
    for (auto _ : state) {
        if (grouped) {
            for (const DeviceBackup& d : BackupDevices(b.port, b.devices, false))
                if (!d.saved) state.SkipWithError(d.failure.c_str());
        } else {
            for (const DeviceLocation& where : b.devices)
                if (!ReadDeviceAt(b.port, where, false).device) state.SkipWithError("read failed");
        }
    }
}

// The file text alone, without the bus.
void BM_FormatBackupFile(benchmark::State& state) {
    BackupFile file;
    file.devices = bench().states[0];
    for (auto _ : state) benchmark::DoNotOptimize(FormatBackupFile(file));
}

void BM_RestoreOnWire(benchmark::State& state) {
    Bench& b = bench();
    std::vector<std::uint8_t> buffer(TDXAXRXMemoryMap::kSize);
    std::uint8_t value = 0;
    for (auto _ : state) {
        value ^= 1;
        for (std::size_t i = 0; i < b.devices.size(); ++i) {
            const auto id = static_cast<std::uint8_t>(b.devices[i].id);
            std::uint16_t status = 0;
            const auto& bus = b.port.bus();
            bool ok = bus.ReadBlockData(b.port.handle(), id, 0, buffer.data(), b.tableLengths[i], &status) != 0;
            ok = ok && bus.WriteBlockData(b.port.handle(), id, static_cast<std::uint16_t>(b.changed[i]), &value, 1,
                                            &status) != 0;
            ok = ok && bus.ReadBlockData(b.port.handle(), id, 0, buffer.data(), b.tableLengths[i], &status) != 0;
            if (!ok) state.SkipWithError("exchange failed");
        }
    }
}

void BM_Restore(benchmark::State& state) {
    Bench& b = bench();
    // Each round restores the state the devices do not hold.
    std::uint8_t held = 0;
    std::uint16_t status = 0;
    b.port.bus().ReadBlockData(b.port.handle(), 1, static_cast<std::uint16_t>(b.changed[0]), &held, 1, &status);
    int s = held == 0 ? 0 : 1;
    for (auto _ : state) {
        s ^= 1;
        for (std::size_t i = 0; i < b.devices.size(); ++i) {
            DeviceRead r = ReadDeviceAt(b.port, b.devices[i], false);
            if (!r.device) {
                state.SkipWithError(r.failure.c_str());
                break;
            }
            const RestorePlan plan = PlanRestore(1, b.states[s][i], *r.device, b.devices[i].id, kRate);
            if (plan.writes.size() != 1) state.SkipWithError("expected one write per device");
            const RestoreOutcome out = ApplyRestore(b.port, *r.device, plan);
            if (!out.ok()) state.SkipWithError(out.failure.c_str());
        }
    }
}

// An object of N distinct keys: the duplicate-key check keeps the parse linear (150,000 keys once took 30 s).
void BM_ParseJsonKeys(benchmark::State& state) {
    std::string text = "{";
    for (std::int64_t i = 0; i < state.range(0); ++i) text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    text += "}";
    for (auto _ : state) benchmark::DoNotOptimize(ParseJson(text));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ParseJsonKeys)->Arg(15000)->Arg(50000)->Arg(150000)->Arg(450000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_BackupOnWire)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Backup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormatBackupFile)->Unit(benchmark::kMicrosecond);
// Arg 1: the backup core (one bulk read); 0: a Read All of each device in turn.
BENCHMARK(BM_BackupSixServos)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RestoreOnWire)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korven::ops

BENCHMARK_MAIN();
