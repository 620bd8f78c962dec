// top: every device of the bus in one table (ID, model, torque, operating mode, goal and present position,
// velocity, load or current, voltage, temperature, hardware error), values as the grid shows them,
// refreshed as fast as the bus allows (or every --interval ms) until --count refreshes or Ctrl-C. On a
// terminal the table is redrawn in place; otherwise each refresh follows the last. With --json one record
// per refresh. The devices are those of --ids, or those a multi-device ping finds.

#include "Commands.h"
#include "DeviceCommand.h"
#include "SamplingLoop.h"
#include "ScanPass.h"
#include "cli/CheckedOutput.h"
#include "cli/CliError.h"
#include "cli/Json.h"
#include "cli/StatusText.h"
#include "ops/watch/Dashboard.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korven::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The IDs that answer a multi-device ping, ascending.
std::vector<int> FoundIds(BusConnection& conn, int generation) {
    std::array<std::uint8_t, 256 * VARNEL_PING2_RECORD_SIZE> records{};
    std::int32_t count = generation == 1 ? 254 : 253;
    std::uint16_t status = 0;
    std::vector<int> ids;
    if (conn.bus().Ping2(conn.handle(), &count, records.data(), &status) == 0) return ids;
    for (std::int32_t i = 0; i < count; ++i) ids.push_back(records[static_cast<std::size_t>(i) * VARNEL_PING2_RECORD_SIZE]);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The hardware error of a row in words: Protocol 2.0 devices have their Hardware Error Status; the others
// report their alarms in the error bits of every reply.
std::string HardwareErrorText(const ops::DashboardRow& row, int generation) {
    if (!row.fresh) return row.lost ? "stopped answering" : "no reply (" + StatusText(generation, row.status) + ")";
    if (const auto& cell = row.cells[static_cast<std::size_t>(ops::DashboardField::HardwareError)]) return *cell;
    const std::uint8_t alarms = static_cast<std::uint8_t>(row.status & 0xFF);
    return alarms == 0 ? "none" : StatusText(generation, alarms);
}

std::vector<std::string> Cells(const ops::DashboardRow& row, int generation) {
    std::vector<std::string> cells{std::to_string(row.id), row.model};
    for (std::size_t f = 0; f + 1 < ops::kDashboardFields; ++f) {
        const auto& cell = row.cells[f];
        cells.push_back(row.fresh && cell ? *cell : "-");
    }
    cells.push_back(HardwareErrorText(row, generation));
    return cells;
}

// Columns are as wide as their text on the screen: one place per character, not per byte.
std::size_t Places(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

std::string TableText(const std::vector<ops::DashboardRow>& rows, int generation, double t) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header{"ID", "Model"};
    for (std::size_t f = 0; f < ops::kDashboardFields; ++f)
        header.emplace_back(ops::DashboardCaption(static_cast<ops::DashboardField>(f)));
    lines.push_back(header);
    for (const ops::DashboardRow& row : rows) lines.push_back(Cells(row, generation));
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& line : lines)
        for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], Places(line[c]));
    std::ostringstream out;
    char time[48];
    std::snprintf(time, sizeof time, "%.3f s, %zu devices", t, rows.size());
    out << time << '\n';
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            if (c + 1 < line.size()) text += std::string(widths[c] - Places(line[c]) + 2, ' ');
        }
        out << text << '\n';
    }
    return out.str();
}

void WriteJson(JsonWriter& w, const std::vector<ops::DashboardRow>& rows, int generation, double t) {
    w.beginObject();
    w.key("time");
    w.value(t);
    w.key("devices");
    w.beginArray();
    for (const ops::DashboardRow& row : rows) {
        w.beginObject();
        w.key("id");
        w.value(row.id);
        w.key("model");
        w.value(std::string_view(row.model));
        w.key("answered");
        w.value(row.fresh);
        for (std::size_t f = 0; f + 1 < ops::kDashboardFields; ++f) {
            w.key(ops::DashboardKey(static_cast<ops::DashboardField>(f)));
            if (row.fresh && row.cells[f]) w.value(std::string_view(*row.cells[f]));
            else w.null();
        }
        w.key(ops::DashboardKey(ops::DashboardField::HardwareError));
        w.value(std::string_view(HardwareErrorText(row, generation)));
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

}  // namespace

int RunTop(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const int generation = ProtocolOption(inv);
    const std::uint32_t rate = *BaudOption(inv, true);
    OffsetOption(inv);
    const int intervalMs = inv.has("interval")
                               ? static_cast<int>(ParseDecimal(*inv.get("interval"), 0, 3600000).value_or(-1))
                               : 0;
    if (intervalMs < 0) throw UsageError("--interval must be a number of milliseconds from 0 to 3600000.");
    std::optional<long long> count;
    if (const auto c = inv.get("count")) {
        count = ParseDecimal(*c, 1, 1000000000000LL);
        if (!count) throw UsageError("--count must be a number of refreshes from 1 up, not '" + *c + "'.");
    }
    std::optional<std::vector<int>> ids;
    if (const auto list = inv.get("ids")) ids = ParseIdList(*list);
    inv.require("port");

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, rate);
    if (!ids) ids = FoundIds(conn, generation);
    ops::Dashboard dashboard(conn.bus(), conn.handle(), generation, inv.has("over3m"), conn.rate());
    std::size_t devices = 0;
    for (const int id : *ids) {
        try {
            dashboard.addDevice(id);
            ++devices;
        } catch (const ops::WatchSetupError& e) {
            err << "Device " << id << " is left out: " << StatusText(generation, e.status()) << "." << std::endl;
        }
    }
    if (devices == 0)
        throw BusFailure("No device answers at " + std::to_string(conn.rate()) + " bit/s.");

    const bool inPlace = !inv.json && ::isatty(STDOUT_FILENO) == 1;
    std::optional<JsonWriter> json;
    if (inv.json) {
        json.emplace(out);
        json->beginArray();
    }
    StopOnSignal stop;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    long long refreshes = 0;
    while (!stop.requested() && !(count && refreshes >= *count)) {
        CheckOutput();  // a failed write of the packet trace ends the command
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const std::vector<ops::DashboardRow> rows = dashboard.refresh(t);
        ++refreshes;
        if (json) {
            WriteJson(*json, rows, generation, t);
            out << '\n';
        } else {
            // On a terminal: back to the top left, the old table wiped.
            if (inPlace) out << "\x1b[H\x1b[J";
            else if (refreshes > 1) out << '\n';
            out << TableText(rows, generation, t);
        }
        out.flush();
        if (intervalMs > 0) {
            next += std::chrono::milliseconds(intervalMs);
            const auto now = Clock::now();
            if (next < now) next = now;
            PauseUntil(next, stop);
        }
    }
    if (json) {
        json->endArray();
        out << '\n';
    }
    out.flush();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    char summary[160];
    std::snprintf(summary, sizeof summary, "%lld refreshes in %.3f s (%.1f refreshes/s, %zu reads).", refreshes,
                  elapsed, elapsed > 0 ? static_cast<double>(refreshes) / elapsed : 0.0,
                  dashboard.watch().transactions());
    err << summary << std::endl;
    return kExitOk;
}

}  // namespace korven::cli
