// assign: commissioning of factory-fresh devices plugged in one at a time (ops/discovery/Commissioning.h).
// One line (or with --json one JSON object per line) per device given its ID; what the run waits for and
// skips, and its summary, go to stderr. Ctrl-C ends it between devices.

#include "Commands.h"
#include "DiscoveryPort.h"
#include "ScanPass.h"

#include "cli/CliError.h"
#include "cli/Json.h"
#include "ops/discovery/Commissioning.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace korven::cli {

namespace {

using namespace korven::discovery;

constexpr int kExitInterrupted = 130;  // as a shell reports a run ended by Ctrl-C

// The widths are minimums: a longer field is not cut but shifts the rest of its line. The heading
// goes through here too, so its columns match the rows.
std::string TableRow(const std::string& id, const std::string& model, const std::string& name,
                     const std::string& rate) {
    std::ostringstream line;
    line << std::left << std::setw(5) << id << std::setw(7) << model << std::setw(20) << name << rate;
    return line.str();
}

// The object is built as a string without a line end, so the caller can print it in the same
// statement as a table row.
std::string JsonLine(const AssignedDevice& d) {
    std::ostringstream line;
    JsonWriter json(line);
    json.beginObject();
    json.key("id");
    json.value(d.id);
    json.key("model");
    json.value(d.model);
    json.key("name");
    json.value(d.name);
    json.key("rate");
    json.value(d.rate);
    json.endObject();
    return line.str();
}

// IDs 3 and 7 give "3, 7"; an empty list gives an empty text, which the summary leaves out with
// its brackets.
std::string IdsText(const std::vector<AssignedDevice>& devices) {
    std::string text;
    for (const auto& d : devices) text += (text.empty() ? "" : ", ") + std::to_string(d.id);
    return text;
}

}  // namespace

int RunAssign(const Invocation& inv, std::ostream& out, std::ostream& err) {
    CommissioningOptions options;
    options.generation = ProtocolOption(inv);
    options.rate = *BaudOption(inv, true);
    options.ids = ParseIdList(inv.require("ids"));
    if (const auto from = inv.get("from")) {
        const auto id = ParseDecimal(*from, 0, 253);
        if (!id) throw UsageError("--from must be a device ID from 0 to 253, not '" + *from + "'.");
        options.from = static_cast<int>(*id);
    }
    if (std::find(options.ids.begin(), options.ids.end(), options.from) != options.ids.end())
        throw UsageError("--ids must not hold the ID new devices answer at (--from " + std::to_string(options.from) +
                         ").");
    const int highest = options.generation == 1 ? 253 : 252;
    if (options.from > highest || options.ids.back() > highest)
        throw UsageError("IDs above " + std::to_string(highest) + " do not exist under this protocol.");
    if (const auto rate = inv.get("new-baud")) {
        const auto r = ParseDecimal(*rate, 200, 10500000);
        if (!r) throw UsageError("--new-baud must be a rate from 200 to 10500000 bit/s, not '" + *rate + "'.");
        options.newRate = static_cast<std::uint32_t>(*r);
    }
    if (const auto timeout = inv.get("timeout")) {
        const auto s = ParseDecimal(*timeout, 1, 86400);
        if (!s) throw UsageError("--timeout must be from 1 to 86400 seconds, not '" + *timeout + "'.");
        options.timeout = std::chrono::seconds(*s);
    }

    DiscoveryPort port(inv, options.rate);
    const InterruptFlag interrupt;
    if (!inv.json) out << TableRow("ID", "MODEL", "NAME", "RATE") << std::endl;
    CommissioningEvents events;
    events.waiting = [&] {
        err << "waiting for a device at ID " << options.from << ", " << options.rate << " bit/s" << std::endl;
    };
    events.notice = [&](const std::string& text) { err << text << std::endl; };
    events.assigned = [&](const AssignedDevice& d) {
        out << (inv.json ? JsonLine(d)
                         : TableRow(std::to_string(d.id), std::to_string(d.model), d.name, std::to_string(d.rate)))
            << std::endl;
    };
    const CommissioningResult result = RunCommissioning(port.probe(), options, interrupt.flag(), events);

    const std::string done = std::to_string(result.assigned.size()) + " assigned" +
                             (result.assigned.empty() ? "" : " (ID " + IdsText(result.assigned) + ")");
    switch (result.end) {
    case CommissioningResult::End::ListUsedUp: err << "done: " << done << std::endl; return kExitOk;
    case CommissioningResult::End::TimedOut:
        err << "no new device for " << options.timeout.count() / 1000 << " s: " << done << std::endl;
        return kExitOk;
    case CommissioningResult::End::Cancelled: err << "interrupted: " << done << std::endl; return kExitInterrupted;
    case CommissioningResult::End::DoublePlug:
    case CommissioningResult::End::PortLost:
    case CommissioningResult::End::Failed: err << "stopped: " << done << std::endl; break;
    }
    throw BusFailure(result.message);
}

}  // namespace korven::cli
