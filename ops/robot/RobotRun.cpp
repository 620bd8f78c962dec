#include "ops/robot/RobotRun.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/servo/ServoFacts.h"
#include "ops/backup/SettingsRows.h"
#include "ops/backup/TableGroupRead.h"
#include "ops/discovery/Commissioning.h"
#include "ops/discovery/DeviceCheck.h"
#include "catalogue/ModelTable.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <map>
#include <set>

namespace korven::ops {
namespace {

using discovery::DiscoveredDevice;

constexpr int kHighestId = 253;  // of protocol 1.0; 254 is broadcast

struct Search {
    std::vector<DiscoveredDevice> devices;
    bool stopped = false;
};

// Every device on the bus; the progress is told at each step of the search and may stop it.
Search DiscoverBus(RobotBus& bus, const discovery::DiscoveryOptions& options, const StepProgress& progress) {
    Search out;
    bus.onLine(FirstSearchRate(options), [&](discovery::LineProbe& line) {
        discovery::Discovery search(line, options);
        std::atomic<bool> cancel{false};
        const discovery::DiscoveryResult result =
            search.run(cancel, {}, [&](const discovery::DiscoveryProgress& p) {
                if (progress && !progress(p.step, p.steps, "search at " + std::to_string(p.rate) + " bit/s"))
                    cancel.store(true);
            });
        if (result.portLost) throw RobotBusError("The port was lost during the search.");
        out.stopped = result.cancelled;
        out.devices = result.devices;
    });
    return out;
}

discovery::Family FamilyOfGeneration(int generation) {
    return generation == 1 ? discovery::Family::P1 : discovery::Family::P2;
}

bool SameDevice(const DiscoveredDevice& a, const DiscoveredDevice& b) {
    return FamilyOfGeneration(a.protocol) == FamilyOfGeneration(b.protocol) && a.id == b.id &&
           std::abs(static_cast<double>(a.rate) - static_cast<double>(b.rate)) <=
               discovery::kBandTolerance * static_cast<double>(b.rate);
}

void Merge(std::vector<DiscoveredDevice>& into, const std::vector<DiscoveredDevice>& more) {
    for (const DiscoveredDevice& d : more)
        if (std::none_of(into.begin(), into.end(), [&](const DiscoveredDevice& k) { return SameDevice(k, d); }))
            into.push_back(d);
}

DiscoveredDevice Listed(const discovery::DeviceCheck& check, int id) {
    DiscoveredDevice d;
    d.protocol = check.generation;
    d.id = id;
    d.model = check.model;
    d.name = check.model ? std::string(LookupModelName(*check.model)) : std::string("Unknown");
    d.conflict = check.kind == discovery::DeviceCheck::Kind::Conflict;
    d.rate = check.rate;
    return d;
}

// What answers at one ID of the file, at its rate under its family: one exchange that names the model (a
// protocol 2.0 ping; a read of the model number under 1.0), listened to past its end so that a second
// device answering shows. Only signs of a second device, or a reply that is not clean, are confirmed the
// way discovery confirms (a few generous reads).
std::optional<DiscoveredDevice> LookAt(discovery::LineProbe& line, discovery::Family family, int id, std::uint32_t rate) {
    const auto at = static_cast<std::uint8_t>(id);
    const auto ask = [&](bool generous) {
        return family == discovery::Family::P2 ? line.ping(family, at, generous, true)
                                               : line.read(family, at, 0, 2, generous, true);
    };
    discovery::Heard heard = ask(false);
    // Silence in a window cut to the wire may be an adapter slower than it says: asked once more with room
    // to spare (a late first reply heard then as well reads as two, and is confirmed below).
    if (heard.silent()) heard = ask(true);
    if (heard.silent()) return std::nullopt;
    const auto replies = heard.from(at);
    if (!heard.collided(at) && replies.size() == 1 && replies.front()->data().size() >= 2) {
        const auto data = replies.front()->data();
        const auto model = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        const DeviceModel* device = DeviceHeardAs(family == discovery::Family::P1 ? 1 : 2, model);
        DiscoveredDevice d;
        d.protocol = discovery::GenerationOf(family, device);
        d.id = id;
        d.model = model;
        d.name = std::string(LookupModelName(model));
        d.rate = rate;
        return d;
    }
    const discovery::DeviceCheck check = discovery::CheckDevice(line, family, at);
    if (check.kind == discovery::DeviceCheck::Kind::Absent) return std::nullopt;
    return Listed(check, id);
}

using Places = std::map<std::pair<std::uint32_t, discovery::Family>, std::set<int>>;

Places PlacesOf(const RobotFile& file) {
    Places places;
    for (const RobotDevice& d : file.devices) places[{d.rate, FamilyOfGeneration(d.generation)}].insert(d.id);
    return places;
}

// Each ID of the file looked at where the file has it.
Search LookAtFileDevices(RobotBus& bus, const RobotFile& file, const StepProgress& progress) {
    Search out;
    const Places places = PlacesOf(file);
    std::size_t index = 0;
    for (const auto& [place, ids] : places) {
        const auto [rate, family] = place;
        bus.onLine(rate, [&](discovery::LineProbe& line) {
            for (const int id : ids) {
                if (progress && !progress(index++, file.devices.size(), "looking at ID " + std::to_string(id))) {
                    out.stopped = true;
                    return;
                }
                if (auto found = LookAt(line, family, id, rate)) out.devices.push_back(std::move(*found));
                if (!line.healthy()) throw RobotBusError("The port was lost during the search.");
            }
        });
        if (out.stopped) return out;
    }
    return out;
}

// Only where the file's devices are: each ID of the file at its rate under its protocol family, then the
// IDs not found there, and the factory IDs of their models, at the search's rates under both families.
Search FindFileDevices(RobotBus& bus, const RobotFile& file, const discovery::DiscoveryOptions& wider,
                       const StepProgress& progress) {
    Search out = LookAtFileDevices(bus, file, progress);
    if (out.stopped) return out;
    std::set<int> sought;
    for (const RobotDevice& d : file.devices) {
        const bool found = std::any_of(out.devices.begin(), out.devices.end(), [&](const DiscoveredDevice& f) {
            return SameDevice(f, {d.generation, d.rate, d.id, {}, {}, false});
        });
        if (found) continue;
        sought.insert(d.id);
        if (const DeviceModel* m = FindDevice(d.generation, d.model)) sought.insert(m->factory.id.value_or(1));
    }
    if (sought.empty()) return out;
    discovery::DiscoveryOptions options = wider;
    options.families = {discovery::Family::P1, discovery::Family::P2};
    options.ids.assign(sought.begin(), sought.end());
    Search elsewhere = DiscoverBus(bus, options, progress);
    Merge(out.devices, elsewhere.devices);
    out.stopped = elsewhere.stopped;
    return out;
}

// The whole bus at the search's rates: the file's IDs looked at where the file has them, then discovery of
// every other ID there and of every ID at the other rates and under the other family.
Search SearchWholeBus(RobotBus& bus, const RobotFile& file, const discovery::DiscoveryOptions& options,
                      const StepProgress& progress) {
    Search out = LookAtFileDevices(bus, file, progress);
    if (out.stopped) return out;
    const Places places = PlacesOf(file);
    const std::vector<discovery::PlanStep> plan = discovery::DiscoveryPlan(options.rates, options.rateList, options.families);
    bus.onLine(FirstSearchRate(options), [&](discovery::LineProbe& line) {
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const discovery::PlanStep& step = plan[i];
            if (progress && !progress(i, plan.size(), "search at " + std::to_string(step.rate) + " bit/s")) {
                out.stopped = true;
                return;
            }
            std::set<int> looked;
            for (const auto& [place, ids] : places)
                if (place.second == step.family &&
                    SameDevice({1, place.first, 0, {}, {}, false}, {1, step.rate, 0, {}, {}, false}))
                    looked.insert(ids.begin(), ids.end());
            discovery::DiscoveryOptions here;
            here.rates = discovery::RateChoice::List;
            here.rateList = {step.rate};
            here.families = {step.family};
            if (!looked.empty()) {
                // Discovery keeps those of the IDs its family has (protocol 2.0 ends at 252).
                for (int id = 0; id <= kHighestId; ++id)
                    if (!looked.contains(id)) here.ids.push_back(id);
                if (here.ids.empty()) continue;
            }
            discovery::Discovery search(line, here);
            std::atomic<bool> cancel{false};
            const discovery::DiscoveryResult result = search.run(cancel, {}, [&](const discovery::DiscoveryProgress&) {
                if (progress && !progress(i, plan.size(), "search at " + std::to_string(step.rate) + " bit/s"))
                    cancel.store(true);
            });
            if (result.portLost) throw RobotBusError("The port was lost during the search.");
            Merge(out.devices, result.devices);
            if (result.cancelled) {
                out.stopped = true;
                return;
            }
        }
    });
    return out;
}

// The settings of every Ok entry read and compared, generation by generation.
bool CompareSettingsOnBus(RobotBus& bus, const RobotFile& file, std::vector<RobotEntry>& entries, bool over3m,
                          const StepProgress& progress) {
    std::map<int, std::vector<std::size_t>> byGeneration;
    std::size_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].state == RobotState::Ok) {
            byGeneration[file.devices[*entries[i].expected].generation].push_back(i);
            ++count;
        }
    std::size_t index = 0;
    bool stopped = false;
    for (const auto& [generation, list] : byGeneration) {
        if (stopped) break;
        bus.onDevices(generation, entries[list.front()].found->rate, [&](DevicePort& port, const StatusTextFn& words) {
            // The devices of one rate by group reads where their models have them, as a backup reads them.
            std::vector<DeviceLocation> where;
            for (const std::size_t i : list)
                where.push_back({file.devices[*entries[i].expected].id, entries[i].found->rate,
                                 file.devices[*entries[i].expected].model});
            TableGroupRead reads(port, where, over3m);
            for (std::size_t k = 0; k < list.size(); ++k) {
                RobotEntry& e = entries[list[k]];
                const RobotDevice& d = file.devices[*e.expected];
                if (progress && !progress(index++, count, "reading " + d.name())) {
                    stopped = true;
                    return;
                }
                DeviceRead read = reads.read(k, words);
                if (!read.device) {
                    e.state = RobotState::Unread;
                    e.failure = read.failure;
                    continue;
                }
                CompareEntry(e, d, *read.device);
            }
        });
    }
    return !stopped;
}

// The settings items of a device that differ from its model's factory values; every settings item when the
// catalogue knows no factory value for it.
std::vector<RobotSetting> ChangedSettings(int generation, const DeviceSession& device) {
    std::vector<RobotSetting> out;
    const WorkingTable& t = device.table();
    const DeviceIdentity& identity = DeviceOf(generation, t.deviceType).identity;
    for (const int a : SettingsAddresses(t, false)) {
        if (a == identity.idAddress || a == identity.rateAddress) continue;
        const TMemMapInfo& row = t.rows[static_cast<std::size_t>(a)];
        const std::vector<std::uint8_t> held = device.itemBytes(a);
        if (row.Item != nullptr && row.Item->initial) {
            std::vector<std::uint8_t> factory;
            for (int i = 0; i < row.width(); ++i)
                factory.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(*row.Item->initial) >> (8 * i)));
            if (factory == held) continue;
        }
        out.push_back(SettingOf(generation, t.deviceType, a, held));
    }
    return out;
}

std::string RateText(std::uint32_t rate) { return std::to_string(rate) + " bit/s"; }

RobotStep StepOf(std::string_view phase, const RobotDevice& d, std::string_view action, std::string item = {},
                 std::string from = {}, std::string to = {}, std::string result = {}) {
    return {std::string(phase), d.id, d.modelName, std::string(action), std::move(item), std::move(from), std::move(to),
            std::move(result)};
}

std::string_view StepName(PlannedWrite::Purpose p) {
    return p == PlannedWrite::Purpose::Setting ? std::string_view("write") : PurposeName(p);
}

// Reads the device of a write action and plans its restore; a refusal in the plan when it cannot be done.
RobotWrite PrepareWrite(DevicePort& port, const RobotFile& file, std::size_t device, std::size_t actionIndex,
                        const RobotAction& a, bool over3m, const StatusTextFn& words) {
    const RobotDevice& d = file.devices[device];
    RobotWrite w;
    w.action = actionIndex;
    w.device = device;
    DeviceRead read = ReadDeviceAt(port, {a.id, a.rate, d.model}, over3m, words);
    if (!read.device) {
        w.plan.refuse(read.failure);
        return w;
    }
    w.snapshot = std::move(read.device);
    w.plan = PlanRestore(d.generation, SavedOf(d, a.moveRate), *w.snapshot, a.id, a.rate);
    if (!w.plan.refused())
        if (auto taken = TargetTaken(port, w.plan)) w.plan.refuse(std::move(*taken));
    return w;
}

}  // namespace

std::uint32_t FirstSearchRate(const discovery::DiscoveryOptions& options) {
    return options.rates == discovery::RateChoice::List && !options.rateList.empty() ? options.rateList.front()
                                                                                     : discovery::CommonRates().front();
}

RobotInit InitRobot(RobotBus& bus, const RobotSearch& search, const StepProgress& progress) {
    RobotInit out;
    Search found = DiscoverBus(bus, search.discovery, progress);
    if (found.stopped) {
        out.stopped = true;
        return out;
    }
    std::vector<DiscoveredDevice>& devices = found.devices;
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    std::map<int, std::vector<std::size_t>> byGeneration;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const DiscoveredDevice& f = devices[i];
        const DeviceModel* m = f.model ? FindDevice(f.protocol, *f.model) : nullptr;
        if (f.conflict || m == nullptr || !m->known) {
            out.notes.push_back("not in the file: " +
                                std::string(f.conflict ? "two or more devices" : "a device of unknown model") + " at ID " +
                                std::to_string(f.id) + ", " + RateText(f.rate) + ".");
            continue;
        }
        byGeneration[f.protocol].push_back(i);
    }
    std::size_t index = 0;
    std::size_t count = 0;
    for (const auto& [_, list] : byGeneration) count += list.size();
    for (const auto& [generation, list] : byGeneration) {
        if (out.stopped) break;
        bus.onDevices(generation, devices[list.front()].rate, [&](DevicePort& port, const StatusTextFn& words) {
            for (const std::size_t i : list) {
                const DiscoveredDevice& f = devices[i];
                if (out.file.device(f.id) != nullptr) {
                    out.notes.push_back("not in the file: a second device at ID " + std::to_string(f.id) + " (" + f.name +
                                        " at " + RateText(f.rate) + "); a robot file holds one device per ID.");
                    continue;
                }
                if (progress && !progress(index++, count, "reading ID " + std::to_string(f.id))) {
                    out.stopped = true;
                    return;
                }
                DeviceRead read = ReadDeviceAt(port, {f.id, f.rate, *f.model}, search.over3m, words);
                if (!read.device) throw RobotBusError(read.failure);
                RobotDevice d;
                d.id = f.id;
                d.model = *f.model;
                d.modelName = f.name;
                d.generation = generation;
                d.rate = f.rate;
                d.settings = ChangedSettings(generation, *read.device);
                out.readOrder.push_back(d.id);
                out.file.devices.push_back(std::move(d));
            }
        });
    }
    std::sort(out.file.devices.begin(), out.file.devices.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return out;
}

bool RobotCheckResult::matches() const {
    return !stopped && std::all_of(entries.begin(), entries.end(), [](const RobotEntry& e) { return e.state == RobotState::Ok; });
}

RobotCheckResult CheckRobot(RobotBus& bus, const RobotFile& file, const RobotSearch& search, const StepProgress& progress) {
    RobotCheckResult out;
    Search found = search.onlyNamed ? FindFileDevices(bus, file, search.discovery, progress)
                                    : SearchWholeBus(bus, file, search.discovery, progress);
    if (found.stopped) {
        out.stopped = true;
        return out;
    }
    out.entries = MatchBus(file, found.devices);
    out.stopped = !CompareSettingsOnBus(bus, file, out.entries, search.over3m, progress);
    return out;
}

bool RobotApplyPlan::empty() const {
    return std::none_of(actions.begin(), actions.end(), [](const RobotAction& a) {
               return a.kind == RobotAction::Kind::Commission;
           }) &&
           std::all_of(writes.begin(), writes.end(), [](const RobotWrite& w) { return w.plan.refused() || w.plan.writes.empty(); });
}

RobotApplyPlan PlanRobot(RobotBus& bus, const RobotFile& file, const RobotSearch& search, const StepProgress& progress) {
    RobotApplyPlan out;
    out.check = CheckRobot(bus, file, search, progress);
    if (out.check.stopped) return out;
    const std::vector<RobotEntry>& entries = out.check.entries;
    out.actions = PlanRobotApply(file, entries);
    const auto deviceOf = [&](const RobotAction& a) { return *entries[a.entry].expected; };

    // Every write read from the device as it is now, nothing sent but reads.
    std::map<int, std::vector<std::size_t>> byGeneration;
    for (std::size_t i = 0; i < out.actions.size(); ++i)
        if (out.actions[i].kind == RobotAction::Kind::Write)
            byGeneration[file.devices[deviceOf(out.actions[i])].generation].push_back(i);
    for (const auto& [generation, list] : byGeneration)
        bus.onDevices(generation, out.actions[list.front()].rate, [&](DevicePort& port, const StatusTextFn& words) {
            for (const std::size_t i : list)
                out.writes.push_back(
                    PrepareWrite(port, file, deviceOf(out.actions[i]), i, out.actions[i], search.over3m, words));
        });

    for (const RobotAction& a : out.actions) {
        const RobotDevice& d = file.devices[deviceOf(a)];
        switch (a.kind) {
            case RobotAction::Kind::Stop: out.stop = true; [[fallthrough]];
            case RobotAction::Kind::Refuse:
                ++out.refused;
                out.steps.push_back(StepOf("plan", d, "refuse", "", "", "", a.reason));
                break;
            case RobotAction::Kind::Commission: {
                const DiscoveredDevice& src = *entries[*a.source].found;
                out.steps.push_back(StepOf("plan", d, "commission", "ID and rate",
                                           "ID " + std::to_string(src.id) + " at " + RateText(src.rate),
                                           "ID " + std::to_string(d.id) + " at " + RateText(d.rate), "then its settings"));
                break;
            }
            default: break;
        }
    }
    for (const RobotWrite& w : out.writes) {
        const RobotDevice& d = file.devices[w.device];
        if (w.plan.refused()) {
            ++out.refused;
            out.steps.push_back(StepOf("plan", d, "refuse", "", "", "", *w.plan.refusal));
            continue;
        }
        for (const PlannedWrite& p : w.plan.writes)
            out.steps.push_back(StepOf("plan", d, StepName(p.purpose), p.caption, p.fromText, p.toText));
    }
    return out;
}

RobotApplyReport ApplyRobot(RobotBus& bus, const RobotFile& file, RobotApplyPlan& plan, bool over3m,
                            const StepProgress& progress, const std::function<void(const RobotStep&)>& step) {
    RobotApplyReport out;
    out.refused = plan.refused;
    if (plan.stop || plan.check.stopped) return out;
    const std::vector<RobotEntry>& entries = plan.check.entries;
    const auto deviceOf = [&](const RobotAction& a) -> const RobotDevice& { return file.devices[*entries[a.entry].expected]; };
    const auto tell = [&](RobotStep s) {
        if (step) step(s);
        out.steps.push_back(std::move(s));
    };

    // Every write and every commissioning is a step; the progress may stop the work before any of them.
    std::size_t count = 0;
    for (const RobotWrite& w : plan.writes)
        if (!w.plan.refused()) count += w.plan.writes.size();
    for (const RobotAction& a : plan.actions)
        if (a.kind == RobotAction::Kind::Commission) ++count;
    std::size_t index = 0;
    const auto goOn = [&](const std::string& what) {
        if (out.stopped) return false;
        if (progress && !progress(index, count, what)) out.stopped = true;
        ++index;
        return !out.stopped;
    };

    const auto report = [&](const RobotDevice& d, const RestoreOutcome& o) {
        for (const WriteOutcome& s : o.writes)
            tell(StepOf("done", d, StepName(s.write.purpose), s.write.caption, s.write.fromText, s.write.toText,
                        std::string(WriteStateName(s.state)) + (s.detail.empty() ? "" : ": " + s.detail)));
        for (const RowComparison& c : o.mismatches) tell(StepOf("done", d, "verify", c.caption, c.deviceText, c.wantedText, "differs"));
        if (o.ok()) ++out.done;
        else out.failures.push_back(d.name() + ": " + o.failure);
    };
    const auto apply = [&](RobotWrite& w, DevicePort& port, const StatusTextFn& words) {
        if (w.plan.writes.empty()) return;
        const RobotDevice& d = file.devices[w.device];
        const RestoreOutcome o = ApplyRestore(
            port, *w.snapshot, w.plan,
            [&](std::size_t, std::size_t, const PlannedWrite& p) { return goOn(d.name() + ": " + p.caption); }, words);
        report(d, o);
    };

    // New devices first, one at a time, each confirmed at its place before the next.
    std::vector<RobotAction> commissioned;
    for (const RobotAction& a : plan.actions) {
        if (a.kind != RobotAction::Kind::Commission) continue;
        const RobotDevice& d = deviceOf(a);
        if (!goOn(d.name() + ": ID and rate")) break;
        discovery::CommissioningOptions options;
        options.generation = d.generation;
        options.rate = a.rate;
        options.ids = {d.id};
        options.from = a.id;
        options.newRate = d.rate;
        options.timeout = std::chrono::seconds(2);
        std::string notice;
        const std::atomic<bool> cancel{false};
        discovery::CommissioningResult r;
        bus.onLine(a.rate, [&](discovery::LineProbe& line) {
            r = discovery::RunCommissioning(line, options, cancel, {{}, {}, [&](const std::string& text) { notice = text; }});
        });
        if (r.assigned.empty()) {
            ++out.refused;
            const std::string why = !r.message.empty() ? r.message : notice.empty() ? "the device did not take its ID" : notice;
            tell(StepOf("done", d, "commission", "ID and rate", "", "", "refused: " + why));
            continue;
        }
        tell(StepOf("done", d, "commission", "ID and rate", "ID " + std::to_string(a.id),
                    "ID " + std::to_string(d.id) + " at " + RateText(d.rate), "written"));
        RobotAction next = a;
        next.kind = RobotAction::Kind::Write;
        next.id = d.id;
        next.rate = d.rate;
        commissioned.push_back(next);
    }

    // Then the settings, generation by generation; a commissioned device is read and planned at its place.
    std::map<int, std::vector<std::size_t>> writesBy;
    for (std::size_t i = 0; i < plan.writes.size(); ++i)
        if (!plan.writes[i].plan.refused()) writesBy[file.devices[plan.writes[i].device].generation].push_back(i);
    std::map<int, std::vector<std::size_t>> newBy;
    for (std::size_t i = 0; i < commissioned.size(); ++i) newBy[deviceOf(commissioned[i]).generation].push_back(i);
    std::set<int> generations;
    for (const auto& [g, _] : writesBy) generations.insert(g);
    for (const auto& [g, _] : newBy) generations.insert(g);
    for (const int g : generations) {
        if (out.stopped) break;
        const std::uint32_t first = writesBy.contains(g) ? plan.actions[plan.writes[writesBy[g].front()].action].rate
                                                         : commissioned[newBy[g].front()].rate;
        bus.onDevices(g, first, [&](DevicePort& port, const StatusTextFn& words) {
            for (const std::size_t i : writesBy[g]) {
                if (out.stopped) return;
                apply(plan.writes[i], port, words);
            }
            for (const std::size_t i : newBy[g]) {
                if (out.stopped) return;
                const RobotAction& a = commissioned[i];
                RobotWrite w = PrepareWrite(port, file, *entries[a.entry].expected, 0, a, over3m, words);
                if (w.plan.refused()) {
                    ++out.refused;
                    tell(StepOf("done", file.devices[w.device], "refuse", "", "", "", *w.plan.refusal));
                    continue;
                }
                if (w.plan.writes.empty()) ++out.done;
                apply(w, port, words);
            }
        });
    }
    return out;
}

}  // namespace korven::ops
