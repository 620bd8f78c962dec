// watch: samples chosen items of one or more devices until a count, a duration or Ctrl-C, and prints them
// (one line per sample, JSON records, or a CSV file). Each device is read whole first, so that its model
// picks the table its items are looked up in; then every sample reads only the spans holding the items.
// A port that fails (the adapter unplugged, the virtual bus gone) is opened again by its name when it comes
// back within kPortReturnWait; the run ends with a bus failure when it does not.

#include "Commands.h"
#include "DeviceCommand.h"
#include "cli/CheckedOutput.h"
#include "cli/CliError.h"
#include "cli/StatusText.h"
#include "common/VirtualBusDirectory.h"
#include "grid/rules/ValueText.h"
#include "ops/watch/BusWatch.h"
#include "ops/watch/CsvRecorder.h"
#include "SamplingLoop.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>

namespace korven::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How long a failed port is waited for, and how often it is tried meanwhile.
constexpr auto kPortReturnWait = std::chrono::seconds(10);
constexpr auto kPortRetryPeriod = std::chrono::milliseconds(200);

std::optional<double> seconds(const Invocation& inv, std::string_view option) {
    const auto text = inv.get(option);
    if (!text) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    // The whole text must be consumed, so "10s" is refused. Writing !(v > 0) rather than v <= 0
    // also refuses NaN, and the upper bound refuses infinity.
    if (ec != std::errc() || end != text->data() + text->size() || !(v > 0) || v > 1e7)
        throw UsageError("--" + std::string(option) + " must be a number of seconds above 0, not '" + *text + "'.");
    return v;
}

std::string timeText(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", t);
    return buf;
}

// Opens the port again by the name it was given (a virtual bus that came back serves a new terminal);
// false while it is not there.
bool reopenPort(BusConnection& conn, const Invocation& inv, std::uint32_t rate) {
    // The link of a virtual bus that ended may point at a terminal number now given to another program.
    if (const std::string port = inv.require("port"); port.find('/') != std::string::npos && !VirtualBusLinkLive(port))
        return false;
    try {
        OpenCommandPort(conn, inv, rate);
        return conn.active();
    } catch (const CliError&) {
        return false;  // not back yet; tried again shortly
    }
}

bool portFailed(const BusConnection& conn, const ops::BusWatch& watch) { return watch.portFailed() || !conn.active(); }

}  // namespace

int RunWatch(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const int generation = ProtocolOption(inv);
    const std::uint32_t rate = *BaudOption(inv, true);
    const std::vector<int> ids = DeviceIdList(inv.require("id"), "--id");
    const std::vector<std::string> specs = inv.getAll("item");
    if (specs.empty()) throw UsageError("Give at least one --item (an address or a caption).");
    OffsetOption(inv);
    const int intervalMs = inv.has("interval")
                               ? static_cast<int>(ParseDecimal(*inv.get("interval"), 0, 3600000).value_or(-1))
                               : 0;
    if (intervalMs < 0) throw UsageError("--interval must be a number of milliseconds from 0 to 3600000.");
    if (inv.has("duration") && inv.has("count")) throw UsageError("Give either --duration or --count, not both.");
    const std::optional<double> duration = seconds(inv, "duration");
    std::optional<long long> count;
    if (const auto c = inv.get("count")) {
        count = ParseDecimal(*c, 1, 1000000000000LL);
        if (!count) throw UsageError("--count must be a number of samples from 1 up, not '" + *c + "'.");
    }
    const bool raw = inv.has("raw");
    const auto csvPath = inv.get("csv");
    inv.require("port");

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, rate);
    ops::BusWatch watch(conn.bus(), conn.handle(), generation, inv.has("over3m"), conn.rate());
    for (const int id : ids) {
        try {
            watch.addDevice(id, specs);
        } catch (const ops::WatchSetupError& e) {
            if (!e.busFailure()) throw UsageError(std::string("The items cannot be watched: ") + e.what() + ".");
            throw BusFailure("Cannot read the control table of device " + std::to_string(id) + " at " +
                             std::to_string(conn.rate()) + " bit/s: " + StatusText(generation, e.status(), &conn) + ".");
        }
    }

    std::vector<ops::CsvColumn> columns;
    for (const ops::WatchedDevice& d : watch.devices())
        for (const ops::WatchItem& it : d.items) columns.push_back({d.model, d.id, it.caption, it.unit});
    ops::CsvRecorder csv;
    if (csvPath) {
        std::string error;
        if (!csv.open(*csvPath, columns, raw, error)) throw FileError("The recording " + error + ".");
    }
    const bool printSamples = !csvPath || inv.json;
    std::optional<RecordOutput> json;
    if (inv.json) json.emplace(out, true);

    StopOnSignal stop;
    const std::string portName = inv.require("port");
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    bool portGone = false;
    Clock::time_point portGoneAt = start;
    long long samples = 0;
    std::vector<std::optional<std::string>> row;
    while (!stop.requested()) {
        CheckOutput();
        if (count && samples >= *count) break;
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (duration && t >= *duration) break;
        if (portGone) {
            if (!reopenPort(conn, inv, rate)) {
                if (Clock::now() - portGoneAt >= kPortReturnWait)
                    throw BusFailure("The port " + portName + " failed and did not come back within " +
                                     std::to_string(std::chrono::seconds(kPortReturnWait).count()) + " s.");
                PauseUntil(Clock::now() + kPortRetryPeriod, stop);
                continue;
            }
            portGone = false;
            watch.setHandle(conn.handle());
            err << "korven-cli: the port " << portName << " is back at " << timeText(t) << " s; sampling goes on."
                << std::endl;
        }
        if (const auto retry = watch.nextRetry(); retry && watch.allLost() && *retry > t) {
            // Nothing answers and no device is due for another try: no sample, so that empty rows never
            // come faster than the tries.
            out.flush();
            if (!csv.flush()) throw FileError(Sentence(csv.error()));
            PauseUntil(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*retry)), stop);
            continue;
        }
        const std::vector<ops::DeviceEvent> events = watch.sample(t);
        if (portFailed(conn, watch)) {
            // Nothing was read: no row. The port is looked for again under its name.
            err << "korven-cli: the port " << portName << " failed at " << timeText(t) << " s; waiting up to "
                << std::chrono::seconds(kPortReturnWait).count() << " s for it to come back." << std::endl;
            conn.close();
            portGone = true;
            portGoneAt = Clock::now();
            continue;
        }
        ++samples;
        for (std::size_t i = 0; i < events.size() && !stop.requested(); ++i) {
            const ops::WatchedDevice& d = watch.devices()[i];
            if (events[i] == ops::DeviceEvent::Lost)
                err << "Device " << d.id << " stopped answering at " << timeText(d.failingSince) << " s ("
                    << StatusText(generation, d.lastStatus) << ")." << std::endl;
            if (events[i] == ops::DeviceEvent::Back)
                err << "Device " << d.id << " answers again at " << timeText(t) << " s." << std::endl;
        }

        row.clear();
        std::string line = timeText(t);
        for (const ops::WatchedDevice& d : watch.devices()) {
            for (const ops::WatchItem& it : d.items) {
                const std::vector<std::uint8_t> bytes = d.bytesOf(it);
                if (d.fresh) row.emplace_back(it.numberText(bytes, raw));
                else row.emplace_back();
                line += '\t';
                if (d.fresh) line += d.snapshot->itemText(it.address);
                if (json) {
                    FieldValue value = nullptr;
                    if (d.fresh) {
                        if (raw) value = static_cast<std::int64_t>(RawValue(it.row, bytes));
                        else value = it.value(bytes);
                    }
                    json->write({{"time", t},
                                {"id", std::int64_t{d.id}},
                                {"model", d.model},
                                {"address", std::int64_t{it.address}},
                                {"caption", it.caption},
                                {"unit", raw ? std::string() : it.unit},
                                {"value", value},
                                {"text", d.fresh ? d.snapshot->itemText(it.address) : std::string()}});
                }
            }
        }
        if (csv.isOpen() && !csv.writeRow(t, row)) throw FileError(Sentence(csv.error()));
        if (printSamples && !inv.json) out << line << '\n';

        if (intervalMs > 0) {
            next += std::chrono::milliseconds(intervalMs);
            const auto now = Clock::now();
            if (next < now) next = now;  // a late sample does not make the next ones come in a burst
            if (next - now >= std::chrono::milliseconds(250)) {
                if (!csv.flush()) throw FileError(Sentence(csv.error()));
                out.flush();
            }
            PauseUntil(next, stop);
        }
    }
    if (json) json->finish();
    out.flush();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (csv.isOpen() && !csv.close()) throw FileError(Sentence(csv.error()));
    char summary[160];
    std::snprintf(summary, sizeof summary, "%lld samples in %.3f s (%.1f samples/s, %zu reads).", samples, elapsed,
                  elapsed > 0 ? static_cast<double>(samples) / elapsed : 0.0, watch.transactions());
    err << summary << std::endl;
    return kExitOk;
}

}  // namespace korven::cli
