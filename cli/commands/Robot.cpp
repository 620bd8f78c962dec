// robot: a bus described by a robot file (ops/robot/RobotFile.h).
//   init   discovers the bus and writes a robot file of what is there: each device with its model, protocol
//          and rate, and its settings items that differ from the model's factory values (every settings item
//          of a model whose factory values the catalogue does not know).
//   check  one record per device of the file (ok, differs, missing, other-model, other-rate, other-protocol,
//          conflict, unread) and one per device found that the file does not name; exit 0 when the bus
//          matches, 3 when not. Reads only. --only-named (check and apply) looks only where the file's
//          devices are, a missing one at the rates of --rates, and not for devices the file does not name.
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
#include "ops/robot/RobotRun.h"

namespace korven::cli {
namespace {

using ops::RobotEntry;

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

// The port of the command line (or the file's) for the robot work: the line straight for the search and
// commissioning, a generation's bus library for the settings.
class CommandRobotBus final : public ops::RobotBus {
public:
    CommandRobotBus(const Invocation& inv, std::string port) : inv_(inv), port_(std::move(port)) {}
    void onLine(std::uint32_t rate, const LineWork& work) override {
        DiscoveryPort line(inv_, port_, rate);
        work(line.probe());
    }
    void onDevices(int generation, std::uint32_t rate, const DeviceWork& work) override {
        BusConnection conn(generation);
        OpenCommandPort(conn, inv_, port_, rate);
        CommandPort cp(conn);
        work(cp, StatusWords(generation, &conn));
    }

private:
    const Invocation& inv_;
    std::string port_;
};

ops::RobotSearch SearchOf(const Invocation& inv) {
    ops::RobotSearch search;
    discovery::DiscoveryOptions& options = search.discovery;
    const std::string rates = inv.get("rates").value_or("common");
    if (rates == "common") options.rates = discovery::RateChoice::Common;
    else if (rates == "all") options.rates = discovery::RateChoice::All;
    else {
        options.rates = discovery::RateChoice::List;
        options.rateList = ParseRateList(rates);
    }
    search.over3m = inv.has("over3m");
    search.onlyNamed = inv.has("only-named");
    return search;
}

// The bus work with its failures as the tool's.
template <typename Work>
auto OnBus(Work&& work) {
    try {
        return work();
    } catch (const ops::RobotBusError& e) {
        throw BusFailure(e.what());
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

int RunInit(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const std::string port = inv.require("port");
    const std::string path = inv.require("out");
    if (inv.arguments.size() > 1) throw UsageError("robot init takes no file argument; --out names the file.");
    if (const auto problem = OutputPathProblem(path)) throw FileError(Shown(*problem));
    CommandRobotBus bus(inv, port);
    ops::RobotInit init = OnBus([&] { return ops::InitRobot(bus, SearchOf(inv)); });
    for (const std::string& note : init.notes) err << "korven-cli: " << Shown(note) << '\n';
    init.file.writer = WriterText();
    init.file.port = port;
    RecordOutput output(out, inv.json);
    for (const int id : init.readOrder) {
        const ops::RobotDevice& d = *init.file.device(id);
        output.write({{"id", std::int64_t{d.id}},
                      {"model", d.modelName},
                      {"protocol", std::int64_t{d.generation}},
                      {"rate", std::int64_t{d.rate}},
                      {"settings", std::int64_t(d.settings.size())}});
    }
    output.finish();
    try {
        WriteOutputFile(path, ops::FormatRobotFile(init.file));
    } catch (const OutputFileError& e) {
        throw FileError(Shown(e.what()));
    }
    return kExitOk;
}

int RunCheck(const Invocation& inv, std::ostream& out, std::ostream&) {
    const ops::RobotFile file = RobotFileArgument(inv);
    CommandRobotBus bus(inv, PortName(inv, file.port));
    const ops::RobotCheckResult check = OnBus([&] { return ops::CheckRobot(bus, file, SearchOf(inv)); });
    RecordOutput output(out, inv.json);
    for (const RobotEntry& e : check.entries) output.write(EntryRecord(file, e));
    output.finish();
    return check.matches() ? kExitOk : kExitDifferent;
}

Record StepRecord(const ops::RobotStep& s) {
    return {{"phase", s.phase}, {"id", std::int64_t{s.id}}, {"model", s.model}, {"action", s.action},
            {"item", s.item},   {"from", s.from},           {"to", s.to},       {"result", s.result}};
}

int RunApply(const Invocation& inv, std::ostream& out, std::ostream& err) {
    StopSignals signals;  // before any thread of the bus library exists
    const ops::RobotFile file = RobotFileArgument(inv);
    CommandRobotBus bus(inv, PortName(inv, file.port));
    const ops::RobotSearch search = SearchOf(inv);
    const auto stopped = [&](std::ostream& to) {
        const int signal = signals.received();
        to << "korven-cli: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
           << "; the records tell what was written.\n";
        return StopSignals::exitStatus(signal);
    };
    const auto goOn = [&](std::size_t, std::size_t, const std::string&) { return signals.received() == 0; };
    ops::RobotApplyPlan plan = OnBus([&] { return ops::PlanRobot(bus, file, search, goOn); });
    // A search cut short is not the bus: nothing is planned from it.
    if (plan.check.stopped) return stopped(err);
    RecordOutput output(out, inv.json);
    for (const ops::RobotStep& s : plan.steps) output.write(StepRecord(s));
    if (plan.stop) {
        output.finish();
        err << "korven-cli: nothing was written: two or more devices answer at an ID of the file.\n";
        return kExitDifferent;
    }
    if (inv.has("dry-run")) {
        output.finish();
        return plan.refused > 0 ? kExitDifferent : kExitOk;
    }
    const ops::RobotApplyReport report = OnBus([&] {
        return ops::ApplyRobot(bus, file, plan, search.over3m, goOn,
                               [&](const ops::RobotStep& s) { output.write(StepRecord(s)); });
    });
    output.finish();
    for (const std::string& f : report.failures) err << "korven-cli: " << Shown(f) << '\n';
    err << "korven-cli: " << report.done << " devices set up, " << report.refused << " refused"
        << (report.failed() ? ", a write or its verification failed" : "") << ".\n";
    if (signals.received() != 0) return stopped(err);
    if (report.failed()) return kExitBusFailure;
    return report.refused > 0 ? kExitDifferent : kExitOk;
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
