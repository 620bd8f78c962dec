// discover: every device on a bus of unknown rates, IDs and protocols (ops/discovery). Records stream out
// as devices are confirmed: a table, or with --json one JSON object per line. Progress goes to stderr
// when it is a terminal.

#include "Commands.h"
#include "DiscoveryPort.h"
#include "ScanPass.h"

#include "cli/CliError.h"
#include "cli/Json.h"
#include "ops/discovery/Discovery.h"

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include <unistd.h>

namespace korven::cli {

namespace {

using namespace korven::discovery;

// Splits the text at commas, keeping order and repeats: "2,1" gives the word "2", drops two
// characters, then gives "1" and ends because no comma is left. An empty word, as after the comma
// in "1,", is a usage error.
std::vector<Family> FamiliesOption(const Invocation& inv) {
    const auto text = inv.get("protocols");
    if (!text) return {Family::P1, Family::P2};
    std::vector<Family> families;
    std::string_view rest = *text;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view word = rest.substr(0, comma);
        if (word == "1") families.push_back(Family::P1);
        else if (word == "2") families.push_back(Family::P2);
        else throw UsageError("--protocols takes 1, 2 or 1,2 (protocol 1.0 and 2.0), not '" + *text + "'.");
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return families;
}

// The header and the device rows both go through here, so their columns line up. setw sets a
// minimum width: a longer name is not cut but pushes the conflict column to the right.
std::string TableRow(const std::string& protocol, const std::string& rate, const std::string& id,
                     const std::string& model, const std::string& name, const std::string& conflict) {
    std::ostringstream line;
    line << std::left << std::setw(10) << protocol << std::setw(10) << rate << std::setw(5) << id << std::setw(7)
         << model << std::setw(20) << name << conflict;
    return line.str();
}

std::string TableLine(const DiscoveredDevice& d) {
    return TableRow(std::to_string(d.protocol), std::to_string(d.rate), std::to_string(d.id),
                    d.model ? std::to_string(*d.model) : std::string("-"), d.name, d.conflict ? "yes" : "no");
}

// The model key is written even when the model is unknown, as null where the table shows "-", so
// each object has the same keys.
std::string JsonLine(const DiscoveredDevice& d) {
    std::ostringstream line;
    JsonWriter json(line);
    json.beginObject();
    json.key("protocol");
    json.value(d.protocol);
    json.key("rate");
    json.value(d.rate);
    json.key("id");
    json.value(d.id);
    json.key("model");
    if (d.model) json.value(*d.model);
    else json.null();
    json.key("name");
    json.value(d.name);
    json.key("conflict");
    json.value(d.conflict);
    json.endObject();
    return line.str();
}

}  // namespace

int RunDiscover(const Invocation& inv, std::ostream& out, std::ostream& err) {
    DiscoveryOptions options;
    options.families = FamiliesOption(inv);
    const std::string rates = inv.get("rates").value_or("common");
    if (rates == "common") {
        options.rates = RateChoice::Common;
    } else if (rates == "all") {
        options.rates = RateChoice::All;
    } else {
        options.rates = RateChoice::List;
        options.rateList = ParseRateList(rates);
    }
    if (const auto ids = inv.get("ids")) options.ids = ParseIdList(*ids);

    // The port has to open at some rate before the search starts, so the first candidate is used.
    // This needs a rate list that is not empty.
    const std::uint32_t firstRate = options.rates == RateChoice::List ? options.rateList.front() : CommonRates().front();
    DiscoveryPort port(inv, firstRate);
    Discovery discovery(port.probe(), options);

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // The plan and what each reply window allows for the line: at a terminal, and always on a network
    // port, whose round trip the search plans with.
    if (terminal || port.probe().latencyMeasured()) err << "Plan: " << discovery.planText() << std::endl;
    bool progressShown = false;
    // Returns to the line start and erases it. Progress is shown only at a terminal, so redirected
    // stderr gets no escape codes from here.
    const auto clearProgress = [&] {
        if (!progressShown) return;
        err << "\r\033[K" << std::flush;
        progressShown = false;
    };
    if (!inv.json) out << TableRow("PROTOCOL", "RATE", "ID", "MODEL", "NAME", "CONFLICT") << std::endl;
    const auto started = std::chrono::steady_clock::now();
    // Set one second back so that the first progress report passes the 100 ms limit below.
    auto lastProgress = started - std::chrono::seconds(1);
    // The search gets a flag that stays false, and no signal handler is installed here, so Ctrl-C
    // keeps its usual action. Records already printed were flushed by std::endl.
    const std::atomic<bool> never{false};
    const DiscoveryResult result = discovery.run(
        never,
        [&](const DiscoveredDevice& d) {
            // stdout and stderr may share one terminal; without this the record would be appended
            // to the progress line.
            clearProgress();
            out << (inv.json ? JsonLine(d) : TableLine(d)) << std::endl;
        },
        [&](const DiscoveryProgress& p) {
            if (!terminal) return;
            const auto now = std::chrono::steady_clock::now();
            // Redraws at most about ten times a second, but a report at fraction 1.0 gets through
            // regardless. The cast below truncates: 0.426 shows as 42 %.
            if (now - lastProgress < std::chrono::milliseconds(100) && p.fraction < 1.0) return;
            lastProgress = now;
            err << "\r\033[K" << std::setw(3) << static_cast<int>(p.fraction * 100) << " %  " << p.rate
                << " bit/s, protocol " << (p.family == Family::P1 ? "1.0" : "2.0") << std::flush;
            progressShown = true;
        });
    clearProgress();
    // Devices found before the loss are already printed; only the summary is skipped.
    if (result.portLost) throw BusFailure("The port was lost during the search.");
    if (terminal) {
        std::size_t conflicts = 0;
        // Conflicting entries are in result.devices too, so they are subtracted: five entries with
        // two conflicts print "3 devices, 2 conflicts".
        for (const auto& d : result.devices) conflicts += d.conflict ? 1 : 0;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        err << result.devices.size() - conflicts << " devices, " << conflicts << " conflicts, "
            << std::fixed << std::setprecision(1) << seconds << " s\n";
    }
    return kExitOk;
}

}  // namespace korven::cli
