// restore: the settings of a file written back. For each device of the file (or those named by --id, or
// a saved device onto another device with --target FILEID=ID@RATE, such as a replacement still at its
// factory ID and rate) the device is read whole, the settings items that differ are written through the
// grid's edit rules, one block write per item, the ID and rate last, and the device is read again and
// every settings item checked. A device of another model is refused before anything is written to it.
// --dry-run prints the plan and writes nothing.
//
// One record per settings item: the file's device, the item, what happens to it ("equal", "write" in a
// dry run, or how its write went), the saved value and the value the device held. Exit 0 when every
// device was restored and verified, 1 when a device was refused, could not be read, or a write or the
// verification failed (the records tell what was written), 2 for a usage or file error.
//
// A device is never moved onto an ID that another device answers at (at the rate it will use): that
// device is refused before anything is written to it. Ctrl-C or SIGTERM ends the restore between two
// writes: the write in flight is finished, torque switched off is put back, nothing more is written to
// any device, the records tell what was and was not written, and the exit status is 128 + the signal's
// number.

#include "cli/CliError.h"
#include "cli/ShownText.h"
#include "Commands.h"
#include "DeviceCommand.h"
#include "SettingsCommand.h"
#include "cli/StopSignals.h"
#include "ops/backup/BackupRun.h"
#include "ops/backup/RestoreApply.h"

namespace korven::cli {
namespace {

struct Job {
    const ops::SavedDevice* saved;
    ops::DeviceLocation target;
};

const ops::SavedDevice& savedWithId(const ops::BackupFile& file, int id) {
    const ops::SavedDevice* found = nullptr;
    for (const ops::SavedDevice& s : file.devices) {
        if (s.id != id) continue;
        if (found != nullptr)
            throw UsageError("The file holds more than one device with ID " + std::to_string(id) +
                             " (at different rates); --target cannot tell which one is meant.");
        found = &s;
    }
    if (found == nullptr) throw UsageError("The file holds no device with ID " + std::to_string(id) + ".");
    return *found;
}

// FILEID=ID@RATE
Job targetOption(const ops::BackupFile& file, const std::string& text) {
    const auto eq = text.find('=');
    const auto at = text.find('@');
    const auto bad = [&] {
        return UsageError("--target must be FILEID=ID@RATE, such as 3=1@57143, not '" + text + "'.");
    };
    if (eq == std::string::npos || at == std::string::npos || at < eq) throw bad();
    const auto fileId = ParseDecimal(std::string_view(text).substr(0, eq), 0, 253);
    const auto id = ParseDecimal(std::string_view(text).substr(eq + 1, at - eq - 1), 0, 253);
    const auto rate = ParseDecimal(std::string_view(text).substr(at + 1), 200, 10500000);
    if (!fileId || !id || !rate) throw bad();
    const ops::SavedDevice& saved = savedWithId(file, static_cast<int>(*fileId));
    return {&saved, {static_cast<int>(*id), static_cast<std::uint32_t>(*rate), saved.model}};
}

std::vector<Job> jobsOf(const Invocation& inv, const ops::BackupFile& file) {
    std::vector<Job> jobs;
    const std::vector<std::string> ids = inv.getAll("id");
    const std::vector<std::string> targets = inv.getAll("target");
    if (ids.empty() && targets.empty()) {
        for (const ops::SavedDevice& s : file.devices) jobs.push_back({&s, {s.id, s.rate, s.model}});
        return jobs;
    }
    for (const std::string& text : ids) {
        const auto id = ParseDecimal(text, 0, 253);
        if (!id) throw UsageError("--id must be a device ID from 0 to 253, not '" + text + "'.");
        bool any = false;
        for (const ops::SavedDevice& s : file.devices)
            if (s.id == *id) {
                jobs.push_back({&s, {s.id, s.rate, s.model}});
                any = true;
            }
        if (!any) throw UsageError("The file holds no device with ID " + text + ".");
    }
    for (const std::string& text : targets) jobs.push_back(targetOption(file, text));
    return jobs;
}

Record itemRecord(const ops::SavedDevice& saved, int address, const std::string& caption, std::string_view action,
                  const std::string& fileValue, const std::string& deviceValue) {
    return {{"id", std::int64_t{saved.id}},
            {"model", saved.modelName},
            {"address", std::int64_t{address}},
            {"caption", caption},
            {"action", std::string(action)},
            {"file", fileValue},
            {"device", deviceValue}};
}

}  // namespace

int RunRestore(const Invocation& inv, std::ostream& out, std::ostream& err) {
    StopSignals signals;  // before any thread of the bus library exists, so that none of them takes a signal
    inv.require("port");
    OffsetOption(inv);
    const ops::BackupFile file = SettingsFileArgument(inv);
    const std::vector<Job> jobs = jobsOf(inv, file);
    const bool dryRun = inv.has("dry-run");
    const bool over3m = inv.has("over3m");

    BusConnection conn(file.generation);
    OpenCommandPort(conn, inv, jobs.front().target.rate);
    CommandPort port(conn);
    const auto words = StatusWords(file.generation, &conn);
    RecordOutput output(out, inv.json);
    bool failed = false;
    for (const Job& job : jobs) {
        const ops::SavedDevice& saved = *job.saved;
        ops::DeviceRead read = ops::ReadDeviceAt(port, job.target, over3m, words);
        if (!read.device) {
            err << "korven-cli: " << Shown(read.failure) << " Nothing was written to it.\n";
            failed = true;
            continue;
        }
        ops::RestorePlan plan = ops::PlanRestore(file.generation, saved, *read.device, job.target.id, job.target.rate);
        if (auto taken = ops::TargetTaken(port, plan)) plan.refuse(std::move(*taken));
        if (plan.refused()) {
            err << "korven-cli: " << Shown(saved.name()) << " onto device " << job.target.id << " at " << job.target.rate
                << " bit/s: " << Shown(*plan.refusal) << " Nothing was written to it.\n";
            failed = true;
            continue;
        }
        for (const ops::RowComparison& c : plan.equal)
            output.write(itemRecord(saved, c.address, c.caption, "equal", c.wantedText, c.deviceText));
        if (dryRun) {
            for (const ops::PlannedWrite& w : plan.writes)
                output.write(itemRecord(saved, w.address, w.caption,
                                        w.purpose == ops::PlannedWrite::Purpose::Setting ||
                                                w.purpose == ops::PlannedWrite::Purpose::Identity ||
                                                w.purpose == ops::PlannedWrite::Purpose::Rate
                                            ? std::string_view("write")
                                            : ops::PurposeName(w.purpose),
                                        w.toText, w.fromText));
            continue;
        }
        const ops::RestoreOutcome outcome = ops::ApplyRestore(
            port, *read.device, plan,
            [&](std::size_t, std::size_t, const ops::PlannedWrite&) { return signals.received() == 0; }, words);
        for (const ops::WriteOutcome& o : outcome.writes) {
            std::string action(ops::WriteStateName(o.state));
            if (o.write.purpose == ops::PlannedWrite::Purpose::TorqueOff ||
                o.write.purpose == ops::PlannedWrite::Purpose::TorqueBack)
                action = std::string(ops::PurposeName(o.write.purpose)) + ": " + action;
            output.write(itemRecord(saved, o.write.address, o.write.caption, action, o.write.toText, o.write.fromText));
        }
        for (const ops::RowComparison& c : outcome.mismatches)
            err << "korven-cli: " << Shown(saved.name() + ": " + c.caption + " reads " + c.deviceText +
                                            " after the restore, the file has " + c.wantedText) << ".\n";
        if (!outcome.ok()) {
            err << "korven-cli: " << Shown(outcome.failure) << '\n';
            failed = true;
        }
    }
    output.finish();
    if (const int signal = signals.received(); signal != 0) {
        err << "korven-cli: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
            << "; the records tell what was written.\n";
        return StopSignals::exitStatus(signal);
    }
    return failed ? kExitBusFailure : kExitOk;
}

}  // namespace korven::cli
