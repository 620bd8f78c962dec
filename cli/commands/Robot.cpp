// robot: a bus described by a robot file (ops/robot/RobotFile.h).
//   init   discovers the bus and writes a robot file of what is there: each device with its model, protocol
//          and rate, and its settings items that differ from the model's factory values (every settings item
//          of a model whose factory values the catalogue does not know).
//   check  one record per device of the file (ok, differs, missing, other-model, other-rate, other-protocol,
//          conflict, unread) and one per device found that the file does not name; exit 0 when the bus
//          matches, 3 when not. Reads only.
//   apply  the plan first (--dry-run stops there), then the writes through restore's path: torque off around
//          settings writes and put back, the way checked before a device moves, every item read back and
//          verified. A device at another rate is moved to its rate; a missing device is commissioned from a
//          factory-fresh device of its model at its factory ID and rate; a device of another model is never
//          written; two devices at one ID of the file stop the apply before anything is written. Ctrl-C or
//          SIGTERM ends it between two writes with the report. Exit 0 when the bus now matches, 3 when
//          something was refused, 1 when a write or its verification failed, 128 + the signal when stopped.
// The file's port is used unless --port names another.

#include "Commands.h"
#include "DeviceCommand.h"
#include "DiscoveryPort.h"
#include "ScanPass.h"
#include "SettingsCommand.h"

#include "app/settings/OutputFile.h"
#include "app/util/ProductVersion.h"
#include "cli/CliError.h"
#include "cli/ShownText.h"
#include "cli/StopSignals.h"
#include "ops/backup/BackupRun.h"
#include "ops/backup/RestoreApply.h"
#include "ops/backup/SettingsRows.h"
#include "ops/discovery/Commissioning.h"
#include "catalogue/servo/ServoFacts.h"
#include "ops/robot/RobotCheck.h"

#include <algorithm>
#include <map>
#include <set>

namespace korven::cli {
namespace {

using discovery::DiscoveredDevice;
using ops::RobotAction;
using ops::RobotEntry;
using ops::RobotState;

std::string PortName(const Invocation& inv, const std::optional<std::string>& filePort) {
    if (const auto p = inv.get("port")) return *p;
    if (filePort) return *filePort;
    throw UsageError("--port is needed: the robot file names no port.");
}

ops::RobotFile RobotFileArgument(const Invocation& inv) {
    if (inv.arguments.size() < 2) throw UsageError("robot " + inv.arguments.front() + " needs the robot file.");
    try {
        return ops::ReadRobotFile(inv.arguments[1]);
    } catch (const ops::RobotFileError& e) {
        throw FileError(Shown(e.what()));
    }
}

// Every device on the bus; `step` is told as the search moves on and may stop it.
std::vector<DiscoveredDevice> DiscoverBus(const Invocation& inv, const std::string& port,
                                          const std::function<bool()>& goOn = {}) {
    discovery::DiscoveryOptions options;
    const std::string rates = inv.get("rates").value_or("common");
    if (rates == "common") options.rates = discovery::RateChoice::Common;
    else if (rates == "all") options.rates = discovery::RateChoice::All;
    else {
        options.rates = discovery::RateChoice::List;
        options.rateList = ParseRateList(rates);
    }
    const std::uint32_t first =
        options.rates == discovery::RateChoice::List ? options.rateList.front() : discovery::CommonRates().front();
    DiscoveryPort line(inv, port, first);
    discovery::Discovery search(line.probe(), options);
    std::atomic<bool> cancel{false};
    const discovery::DiscoveryResult result = search.run(cancel, {}, [&](const discovery::DiscoveryProgress&) {
        if (goOn && !goOn()) cancel.store(true);
    });
    if (result.portLost) throw BusFailure("The port was lost during the search.");
    return result.devices;
}

// Runs `work` with the bus library of a generation on the port.
template <typename Work>
void WithGeneration(const Invocation& inv, const std::string& port, int generation, std::uint32_t rate, Work&& work) {
    BusConnection conn(generation);
    OpenCommandPort(conn, inv, port, rate);
    CommandPort cp(conn);
    work(cp, StatusWords(generation, &conn));
}

// The settings of every Ok entry read and compared, generation by generation.
void CompareSettingsOnBus(const Invocation& inv, const std::string& port, const ops::RobotFile& file,
                          std::vector<RobotEntry>& entries) {
    std::map<int, std::vector<std::size_t>> byGeneration;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].state == RobotState::Ok) byGeneration[file.devices[*entries[i].expected].generation].push_back(i);
    for (const auto& [generation, list] : byGeneration) {
        WithGeneration(inv, port, generation, entries[list.front()].found->rate, [&](CommandPort& cp, const auto& words) {
            for (const std::size_t i : list) {
                RobotEntry& e = entries[i];
                const ops::RobotDevice& d = file.devices[*e.expected];
                ops::DeviceRead read = ops::ReadDeviceAt(cp, {d.id, e.found->rate, d.model}, inv.has("over3m"), words);
                if (!read.device) {
                    e.state = RobotState::Unread;
                    e.failure = read.failure;
                    continue;
                }
                ops::CompareEntry(e, d, *read.device);
            }
        });
    }
}

Record EntryRecord(const ops::RobotFile& file, const RobotEntry& e) {
    const ops::RobotDevice* d = e.expected ? &file.devices[*e.expected] : nullptr;
    return {{"id", std::int64_t{d ? d->id : e.found->id}},
            {"model", d ? d->modelName : e.found->name},
            {"joint", d ? d->joint : std::string()},
            {"state", std::string(ops::RobotStateName(e.state))},
            {"detail", ops::EntryDetail(file, e)}};
}

// The settings items of a device that differ from its model's factory values; every settings item when the
// catalogue knows no factory value for it.
std::vector<ops::RobotSetting> ChangedSettings(int generation, const ops::DeviceSession& device) {
    std::vector<ops::RobotSetting> out;
    const WorkingTable& t = device.table();
    const DeviceIdentity& identity = DeviceOf(generation, t.deviceType).identity;
    for (const int a : ops::SettingsAddresses(t, false)) {
        if (a == identity.idAddress || a == identity.rateAddress) continue;
        const TMemMapInfo& row = t.rows[static_cast<std::size_t>(a)];
        const std::vector<std::uint8_t> held = device.itemBytes(a);
        if (row.Item != nullptr && row.Item->initial) {
            std::vector<std::uint8_t> factory;
            for (int i = 0; i < row.width(); ++i)
                factory.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(*row.Item->initial) >> (8 * i)));
            if (factory == held) continue;
        }
        out.push_back(ops::SettingOf(generation, t.deviceType, a, held));
    }
    return out;
}

int RunInit(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const std::string port = inv.require("port");
    const std::string path = inv.require("out");
    if (inv.arguments.size() > 1) throw UsageError("robot init takes no file argument; --out names the file.");
    if (const auto problem = OutputPathProblem(path)) throw FileError(Shown(*problem));
    std::vector<DiscoveredDevice> found = DiscoverBus(inv, port);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    ops::RobotFile file;
    file.writer = WriterText();
    file.port = port;
    std::map<int, std::vector<std::size_t>> byGeneration;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const DiscoveredDevice& f = found[i];
        const DeviceModel* m = f.model ? FindDevice(f.protocol, *f.model) : nullptr;
        if (f.conflict || m == nullptr || !m->known) {
            err << "korven-cli: not in the file: " << Shown(f.conflict ? "two or more devices" : "a device of unknown model")
                << " at ID " << f.id << ", " << f.rate << " bit/s.\n";
            continue;
        }
        byGeneration[f.protocol].push_back(i);
    }
    RecordOutput output(out, inv.json);
    for (const auto& [generation, list] : byGeneration) {
        WithGeneration(inv, port, generation, found[list.front()].rate, [&](CommandPort& cp, const auto& words) {
            for (const std::size_t i : list) {
                const DiscoveredDevice& f = found[i];
                if (file.device(f.id) != nullptr) {
                    err << "korven-cli: not in the file: a second device at ID " << f.id << " (" << Shown(f.name)
                        << " at " << f.rate << " bit/s); a robot file holds one device per ID.\n";
                    continue;
                }
                ops::DeviceRead read = ops::ReadDeviceAt(cp, {f.id, f.rate, *f.model}, inv.has("over3m"), words);
                if (!read.device) throw BusFailure(read.failure);
                ops::RobotDevice d;
                d.id = f.id;
                d.model = *f.model;
                d.modelName = f.name;
                d.generation = generation;
                d.rate = f.rate;
                d.settings = ChangedSettings(generation, *read.device);
                output.write({{"id", std::int64_t{d.id}},
                              {"model", d.modelName},
                              {"protocol", std::int64_t{d.generation}},
                              {"rate", std::int64_t{d.rate}},
                              {"settings", std::int64_t(d.settings.size())}});
                file.devices.push_back(std::move(d));
            }
        });
    }
    output.finish();
    std::sort(file.devices.begin(), file.devices.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    try {
        WriteOutputFile(path, ops::FormatRobotFile(file));
    } catch (const OutputFileError& e) {
        throw FileError(Shown(e.what()));
    }
    return kExitOk;
}

int RunCheck(const Invocation& inv, std::ostream& out, std::ostream&) {
    const ops::RobotFile file = RobotFileArgument(inv);
    const std::string port = PortName(inv, file.port);
    std::vector<RobotEntry> entries = ops::MatchBus(file, DiscoverBus(inv, port));
    CompareSettingsOnBus(inv, port, file, entries);
    RecordOutput output(out, inv.json);
    bool matches = true;
    for (const RobotEntry& e : entries) {
        output.write(EntryRecord(file, e));
        matches = matches && e.state == RobotState::Ok;
    }
    output.finish();
    return matches ? kExitOk : kExitDifferent;
}

// One step of the apply's report.
Record StepRecord(std::string_view phase, const ops::RobotDevice& d, std::string_view action, const std::string& item,
                  const std::string& from, const std::string& to, const std::string& result) {
    return {{"phase", std::string(phase)}, {"id", std::int64_t{d.id}}, {"model", d.modelName},
            {"action", std::string(action)}, {"item", item}, {"from", from}, {"to", to}, {"result", result}};
}

struct PreparedWrite {
    const RobotAction* action = nullptr;
    const ops::RobotDevice* device = nullptr;
    std::optional<ops::DeviceSession> snapshot;
    ops::RestorePlan plan;
};

// Reads the device of a write action and plans its restore; a refusal in the plan when it cannot be done.
PreparedWrite PrepareWrite(ops::DevicePort& port, const ops::RobotDevice& d, const RobotAction& a, bool over3m,
                           const ops::StatusTextFn& words) {
    PreparedWrite w;
    w.action = &a;
    w.device = &d;
    ops::DeviceRead read = ops::ReadDeviceAt(port, {a.id, a.rate, d.model}, over3m, words);
    if (!read.device) {
        w.plan.refuse(read.failure);
        return w;
    }
    w.snapshot = std::move(read.device);
    w.plan = ops::PlanRestore(d.generation, ops::SavedOf(d, a.moveRate), *w.snapshot, a.id, a.rate);
    if (!w.plan.refused())
        if (auto taken = ops::TargetTaken(port, w.plan)) w.plan.refuse(std::move(*taken));
    return w;
}

std::string_view StepName(ops::PlannedWrite::Purpose p) {
    return p == ops::PlannedWrite::Purpose::Setting ? std::string_view("write") : ops::PurposeName(p);
}

int RunApply(const Invocation& inv, std::ostream& out, std::ostream& err) {
    StopSignals signals;  // before any thread of the bus library exists
    const ops::RobotFile file = RobotFileArgument(inv);
    const std::string port = PortName(inv, file.port);
    const bool over3m = inv.has("over3m");
    const auto stopped = [&](std::ostream& to) {
        const int signal = signals.received();
        to << "korven-cli: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
           << "; the records tell what was written.\n";
        return StopSignals::exitStatus(signal);
    };
    const std::vector<DiscoveredDevice> found = DiscoverBus(inv, port, [&] { return signals.received() == 0; });
    // A search cut short is not the bus: nothing is planned from it.
    if (signals.received() != 0) return stopped(err);
    std::vector<RobotEntry> entries = ops::MatchBus(file, found);
    CompareSettingsOnBus(inv, port, file, entries);
    const std::vector<RobotAction> actions = ops::PlanRobotApply(file, entries);
    RecordOutput output(out, inv.json);
    const auto deviceOf = [&](const RobotAction& a) -> const ops::RobotDevice& {
        return file.devices[*entries[a.entry].expected];
    };

    // The plan: every write read from the device as it is now, nothing sent but reads.
    std::vector<PreparedWrite> writes;
    std::map<int, std::vector<const RobotAction*>> byGeneration;
    for (const RobotAction& a : actions)
        if (a.kind == RobotAction::Kind::Write) byGeneration[deviceOf(a).generation].push_back(&a);
    for (const auto& [generation, list] : byGeneration)
        WithGeneration(inv, port, generation, list.front()->rate, [&](CommandPort& cp, const auto& words) {
            for (const RobotAction* a : list) writes.push_back(PrepareWrite(cp, deviceOf(*a), *a, over3m, words));
        });
    bool stop = false;
    int refused = 0;
    for (const RobotAction& a : actions) {
        const ops::RobotDevice& d = deviceOf(a);
        switch (a.kind) {
            case RobotAction::Kind::Stop: stop = true; [[fallthrough]];
            case RobotAction::Kind::Refuse:
                ++refused;
                output.write(StepRecord("plan", d, "refuse", "", "", "", a.reason));
                break;
            case RobotAction::Kind::Commission: {
                const DiscoveredDevice& src = *entries[*a.source].found;
                output.write(StepRecord("plan", d, "commission", "ID and rate",
                                        "ID " + std::to_string(src.id) + " at " + std::to_string(src.rate) + " bit/s",
                                        "ID " + std::to_string(d.id) + " at " + std::to_string(d.rate) + " bit/s",
                                        "then its settings"));
                break;
            }
            default: break;
        }
    }
    for (PreparedWrite& w : writes) {
        if (w.plan.refused()) {
            ++refused;
            output.write(StepRecord("plan", *w.device, "refuse", "", "", "", *w.plan.refusal));
            continue;
        }
        for (const ops::PlannedWrite& p : w.plan.writes)
            output.write(StepRecord("plan", *w.device, StepName(p.purpose), p.caption, p.fromText, p.toText, ""));
    }
    if (stop) {
        output.finish();
        err << "korven-cli: nothing was written: two or more devices answer at an ID of the file.\n";
        return kExitDifferent;
    }
    if (inv.has("dry-run")) {
        output.finish();
        return refused > 0 ? kExitDifferent : kExitOk;
    }

    bool failed = false;
    int done = 0;
    const auto report = [&](const PreparedWrite& w, const ops::RestoreOutcome& o) {
        for (const ops::WriteOutcome& s : o.writes)
            output.write(StepRecord("done", *w.device, StepName(s.write.purpose), s.write.caption, s.write.fromText,
                                    s.write.toText,
                                    std::string(ops::WriteStateName(s.state)) + (s.detail.empty() ? "" : ": " + s.detail)));
        for (const ops::RowComparison& c : o.mismatches)
            output.write(StepRecord("done", *w.device, "verify", c.caption, c.deviceText, c.wantedText, "differs"));
        if (o.ok()) ++done;
        else {
            failed = true;
            err << "korven-cli: " << Shown(w.device->name() + ": " + o.failure) << '\n';
        }
    };
    const auto apply = [&](PreparedWrite& w, CommandPort& cp, const ops::StatusTextFn& words) {
        if (w.plan.writes.empty()) return;
        const ops::RestoreOutcome o = ops::ApplyRestore(
            cp, *w.snapshot, w.plan,
            [&](std::size_t, std::size_t, const ops::PlannedWrite&) { return signals.received() == 0; }, words);
        report(w, o);
    };

    // New devices first, one at a time, each confirmed at its place before the next.
    std::vector<RobotAction> commissioned;
    for (const RobotAction& a : actions) {
        if (a.kind != RobotAction::Kind::Commission || signals.received() != 0) continue;
        const ops::RobotDevice& d = deviceOf(a);
        discovery::CommissioningOptions options;
        options.generation = d.generation;
        options.rate = a.rate;
        options.ids = {d.id};
        options.from = a.id;
        options.newRate = d.rate;
        options.timeout = std::chrono::seconds(2);
        std::string notice;
        const std::atomic<bool> cancel{false};
        DiscoveryPort line(inv, port, a.rate);
        const discovery::CommissioningResult r = discovery::RunCommissioning(
            line.probe(), options, cancel, {{}, {}, [&](const std::string& text) { notice = text; }});
        if (r.assigned.empty()) {
            ++refused;
            const std::string why = !r.message.empty() ? r.message : notice.empty() ? "the device did not take its ID" : notice;
            output.write(StepRecord("done", d, "commission", "ID and rate", "", "", "refused: " + why));
            continue;
        }
        output.write(StepRecord("done", d, "commission", "ID and rate", "ID " + std::to_string(a.id),
                                "ID " + std::to_string(d.id) + " at " + std::to_string(d.rate) + " bit/s", "written"));
        RobotAction next = a;
        next.kind = RobotAction::Kind::Write;
        next.id = d.id;
        next.rate = d.rate;
        commissioned.push_back(next);
    }

    // Then the settings, generation by generation; a commissioned device is read and planned at its place.
    std::map<int, std::vector<std::size_t>> writesBy;
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (!writes[i].plan.refused()) writesBy[writes[i].device->generation].push_back(i);
    std::map<int, std::vector<const RobotAction*>> newBy;
    for (const RobotAction& a : commissioned) newBy[deviceOf(a).generation].push_back(&a);
    std::set<int> generations;
    for (const auto& [g, _] : writesBy) generations.insert(g);
    for (const auto& [g, _] : newBy) generations.insert(g);
    for (const int g : generations) {
        if (signals.received() != 0) break;
        const std::uint32_t first = writesBy.contains(g) ? writes[writesBy[g].front()].action->rate : newBy[g].front()->rate;
        WithGeneration(inv, port, g, first, [&](CommandPort& cp, const auto& words) {
            for (const std::size_t i : writesBy[g]) {
                if (signals.received() != 0) return;
                apply(writes[i], cp, words);
            }
            for (const RobotAction* a : newBy[g]) {
                if (signals.received() != 0) return;
                PreparedWrite w = PrepareWrite(cp, deviceOf(*a), *a, over3m, words);
                if (w.plan.refused()) {
                    ++refused;
                    output.write(StepRecord("done", *w.device, "refuse", "", "", "", *w.plan.refusal));
                    continue;
                }
                if (w.plan.writes.empty()) ++done;
                apply(w, cp, words);
            }
        });
    }
    output.finish();
    err << "korven-cli: " << done << " devices set up, " << refused << " refused"
        << (failed ? ", a write or its verification failed" : "") << ".\n";
    if (signals.received() != 0) return stopped(err);
    if (failed) return kExitBusFailure;
    return refused > 0 ? kExitDifferent : kExitOk;
}

}  // namespace

int RunRobot(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const std::string& what = inv.arguments.front();
    if (what == "init") return RunInit(inv, out, err);
    if (what == "check") return RunCheck(inv, out, err);
    if (what == "apply") return RunApply(inv, out, err);
    throw UsageError("robot takes init, check or apply, not '" + what + "'.");
}

}  // namespace korven::cli
