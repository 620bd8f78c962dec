// sniff: listens to a bus without ever sending, and prints every transaction it hears as the trace does,
// then a summary (at the end of --duration, or on Ctrl-C): packets per second and per ID, faults by
// kind, and how busy the line was.

#include "Commands.h"
#include "cli/BusConnection.h"
#include "cli/CliError.h"
#include "cli/PortLookup.h"
#include "cli/RecordOutput.h"
#include "bus/trace/CaptionBook.h"
#include "bus/trace/ListenPort.h"
#include "bus/trace/PacketDecoder.h"
#include "bus/trace/SniffAnalyzer.h"
#include "bus/trace/TraceLines.h"
#include "ops/discovery/AdapterLatency.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

namespace korven::cli {

namespace {

// Shared by the signal handler and the listening loop. This type is one that a handler may write,
// and volatile makes the loop read it afresh on each pass.
volatile std::sig_atomic_t gInterrupted = 0;

// Does nothing but set the flag, since very little else is allowed inside a signal handler; the
// loop in RunSniff does the actual ending.
extern "C" void OnSniffInterrupt(int) { gInterrupted = 1; }

// Ctrl-C ends the listening (and interrupts its wait) for as long as this lives.
class InterruptCatcher {
public:
    InterruptCatcher() {
        // Cleared before the handlers go in, so a signal that arrives right after their
        // installation is not wiped out.
        gInterrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = &OnSniffInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no restart: the wait returns at once
        ::sigaction(SIGINT, &sa, &old_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
    }
    // Puts back the handlers saved by the constructor, so SIGINT and SIGTERM act again as they did
    // before.
    ~InterruptCatcher() {
        ::sigaction(SIGINT, &old_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    // Not copyable: a second destructor would restore the saved handlers a second time, possibly
    // over newer ones.
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct sigaction old_ {};
    struct sigaction oldTerm_ {};
};

// What a listener's reading adds to a reply's time besides its adapter: a late wake-up on a busy machine.
constexpr std::uint64_t kListenerMarginUs = 10'000;

// The steady clock never jumps when the system time is set. Its starting point is arbitrary, so
// only differences between two values mean anything.
std::uint64_t NowUs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

trace::StreamProtocol ProtocolChoice(const Invocation& inv) {
    const std::string text = inv.get("protocol").value_or("auto");
    if (text == "auto") return trace::StreamProtocol::Auto;
    // Any parsed protocol other than 1 becomes P2; text that does not parse falls through to the
    // usage error.
    if (const auto g = ParseProtocol(text)) return *g == 1 ? trace::StreamProtocol::P1 : trace::StreamProtocol::P2;
    throw UsageError("--protocol must be auto, 1 or 2, not '" + text + "'.");
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

Record LineRecord(const trace::TraceLine& line, std::uint64_t originUs) {
    // Times count from originUs. The inner min keeps the unsigned subtraction from wrapping: with
    // an origin of 1000, a line at 1500 gives 500 and a line at 900 gives 900 - 900 = 0. A missing
    // ID or round trip is written as null, so each packet record has the same keys.
    Record r{{"record", std::string("packet")},
             {"time_us", static_cast<std::int64_t>(line.timeUs - std::min(line.timeUs, originUs))},
             {"direction", std::string(line.outcomeOnly ? "outcome" : trace::DirectionText(line.direction))},
             {"id", line.id ? FieldValue(static_cast<std::int64_t>(*line.id)) : FieldValue(nullptr)},
             {"instruction", line.instruction},
             {"summary", line.summary},
             {"errors", line.errors},
             {"round_trip_us", line.roundTripUs ? FieldValue(static_cast<std::int64_t>(*line.roundTripUs)) : FieldValue(nullptr)},
             {"outcome", line.outcome},
             {"bytes", trace::HexBytes(line.bytes)}};
    return r;
}

}  // namespace

// Checks the options first, then opens the port, then listens until a signal, the end of
// --duration or the loss of the port. All three ends lead through the same finish and summary.
int RunSniff(const Invocation& inv, std::ostream& out, std::ostream& err) {
    const std::uint32_t rate = *BaudOption(inv, true);
    const trace::StreamProtocol protocol = ProtocolChoice(inv);
    std::optional<double> duration;
    if (const auto d = inv.get("duration")) {
        const auto s = ParseDecimal(*d, 1, 86400);
        if (!s) throw UsageError("--duration must be a number of seconds from 1 to 86400, not '" + *d + "'.");
        duration = static_cast<double>(*s);
    }
    std::optional<std::uint64_t> replyWindowUs;
    if (const auto w = inv.get("reply-window")) {
        const auto ms = ParseDecimal(*w, 1, 60000);
        if (!ms) throw UsageError("--reply-window must be milliseconds from 1 to 60000, not '" + *w + "'.");
        // The option is in milliseconds, the analyzer works in microseconds: 20 becomes 20,000.
        replyWindowUs = static_cast<std::uint64_t>(*ms) * 1000;
    }
    const std::string path = ResolvePortPath(inv.require("port"));
    std::string why;
    auto port = trace::ListenPort::open(path, rate, why);
    if (!port) throw BusFailure(CannotOpenPortText(path, rate, why));
    // Without --reply-window a reply has the largest return delay and its bytes at the rate, plus what the
    // listener adds: the adapter's latency timer and a scheduling margin.
    const trace::ReplyTiming timing{
        rate, static_cast<std::uint64_t>(discovery::LatencyOfLine(port->line(), path).count()) + kListenerMarginUs};

    // Said first, so that whoever starts the listener knows when it hears.
    (inv.json ? err : out) << "Listening on " << path << " at " << rate << " bit/s; Ctrl-C ends." << std::endl;
    RecordOutput output(out, inv.json);
    // One caption book per protocol, living for the whole run, because each record chooses its own
    // below.
    trace::CaptionBook captions1(1), captions2(2);
    const std::uint64_t start = NowUs();
    // Captures locals by reference and is called through the analyzer, so what it uses must be
    // declared before the analyzer and outlive it.
    const auto onRecord = [&](trace::TraceRecord&& record) {
        // The header of the first packet decides the protocol of the whole record; a record
        // without packets is shown as protocol 1.
        const int p = record.packets.empty() ? 1 : trace::ProtocolOfHeader(record.packets.front().bytes);
        for (const trace::TraceLine& line : trace::LinesOf(record, p == 2 ? 2 : 1, p == 2 ? &captions2 : &captions1)) {
            if (inv.json)
                output.write(LineRecord(line, start));
            else
                out << trace::TextLine(line, start) << '\n';
        }
        // Flushed after each record so that a reader at the end of a pipe sees traffic as it
        // happens.
        out.flush();
    };
    // A window given by the user replaces the computed timing altogether; the two are not
    // combined.
    trace::SniffAnalyzer analyzer = replyWindowUs ? trace::SniffAnalyzer(protocol, onRecord, *replyWindowUs)
                                                  : trace::SniffAnalyzer(protocol, onRecord, timing);

    // Lives until the function returns, so a second Ctrl-C during the summary only sets the flag
    // again and does not cut the output short.
    const InterruptCatcher interrupt;
    // The line counts as silent after 50 character times (at least 5 ms): a packet cut short is given up.
    const auto quietAfter = std::chrono::milliseconds(std::max<std::uint32_t>(5, 500'000 / rate));
    std::array<std::uint8_t, 65536> buffer{};
    bool gone = false;
    // Starts as true so that silence before the first byte is not reported to the analyzer.
    bool quietTold = true;
    while (gInterrupted == 0) {
        const std::uint64_t now = NowUs();
        // Looked at only between reads, so a run can last longer than --duration by about one
        // read.
        if (duration && static_cast<double>(now - start) >= *duration * 1e6) break;
        std::size_t n = 0;
        // With the wait computed above, 9600 bit/s gives 500,000 / 9600 = 52 ms, while 1,000,000
        // bit/s gives 0, raised to 5 ms.
        const auto r = port->read(buffer, quietAfter, n);
        if (r == trace::ListenPort::Read::Gone) {
            gone = true;
            break;
        }
        if (r == trace::ListenPort::Read::Data) {
            // Stamped with a fresh time, as now was taken before the wait. Only the first n bytes
            // of the buffer belong to this read.
            analyzer.feed(std::span<const std::uint8_t>(buffer.data(), n), NowUs());
            quietTold = false;
        } else if (!quietTold) {
            // Told once per silence; the next data arms it again.
            analyzer.quiet(NowUs());
            quietTold = true;
        }
    }
    const std::uint64_t end = NowUs();
    // Must come before the summary: it ends the analysis, and lines it still hands to onRecord
    // belong ahead of the totals.
    analyzer.finish(end);

    const trace::SniffCounts& c = analyzer.counts();
    // The floor of one microsecond keeps the rates below from dividing by zero when the run ends
    // at once.
    const double seconds = std::max(1e-6, static_cast<double>(end - start) / 1e6);
    // Each byte takes ten bits on the line: start, eight data, stop. At 57,600 bit/s, 28,800 bytes
    // in 10 s are 288,000 of 576,000 bits, so 50 %.
    const double utilisation = static_cast<double>(c.bytes) * 10.0 / (static_cast<double>(rate) * seconds) * 100.0;
    if (inv.json) {
        for (int id = 0; id < 256; ++id) {
            if (c.packetsById[static_cast<std::size_t>(id)] == 0) continue;
            const auto n = c.packetsById[static_cast<std::size_t>(id)];
            // The id field is a number except for the broadcast ID, which is written as a word;
            // consumers must accept both.
            output.write({{"record", std::string("id")},
                          {"id", id == trace::kBroadcastId ? FieldValue(std::string("broadcast")) : FieldValue(static_cast<std::int64_t>(id))},
                          {"packets", static_cast<std::int64_t>(n)},
                          {"packets_per_s", static_cast<double>(n) / seconds}});
        }
        output.write({{"record", std::string("summary")},
                      {"seconds", seconds},
                      {"bytes", static_cast<std::int64_t>(c.bytes)},
                      {"packets", static_cast<std::int64_t>(c.packets)},
                      {"packets_per_s", static_cast<double>(c.packets) / seconds},
                      {"transactions", static_cast<std::int64_t>(c.transactions)},
                      {"utilisation_percent", utilisation},
                      {"bad_checksum", static_cast<std::int64_t>(c.badChecksum)},
                      {"unanswered", static_cast<std::int64_t>(c.unanswered)},
                      {"other_id", static_cast<std::int64_t>(c.otherId)},
                      {"extra_replies", static_cast<std::int64_t>(c.extraReplies)},
                      {"unrequested", static_cast<std::int64_t>(c.unrequested)},
                      {"error_replies", static_cast<std::int64_t>(c.errorReplies)},
                      {"cut_short", static_cast<std::int64_t>(c.cutShort)},
                      {"noise_bytes", static_cast<std::int64_t>(c.noiseBytes)}});
        output.finish();
    } else {
        out << "Listened " << Fixed(seconds, 1) << " s: " << c.packets << " packets (" << Fixed(static_cast<double>(c.packets) / seconds, 1)
            << "/s), " << c.transactions << " transactions, " << c.bytes << " bytes, bus utilisation "
            << Fixed(utilisation, 1) << " % of " << rate << " bit/s.\n";
        out << "Per ID:";
        for (int id = 0; id < 256; ++id) {
            const auto n = c.packetsById[static_cast<std::size_t>(id)];
            if (n == 0) continue;
            out << ' ' << trace::IdText(static_cast<std::uint8_t>(id)) << ": " << n << " (" << Fixed(static_cast<double>(n) / seconds, 1)
                << "/s)";
        }
        out << "\nFaults: unanswered " << c.unanswered << ", bad checksum " << c.badChecksum << ", reply from an ID not asked "
            << c.otherId << ", extra replies " << c.extraReplies << ", replies nobody asked for " << c.unrequested
            << ", replies with error bits " << c.errorReplies << ", cut short " << c.cutShort << ", noise bytes " << c.noiseBytes
            << ".\n";
    }
    // Flushed before the message to err, so that on a shared terminal the summary comes first.
    out.flush();
    if (gone) err << "korven-cli: " << path << " went away while listening.\n";
    // Losing the port still prints the full summary but ends with the bus failure code; Ctrl-C and
    // a finished --duration count as success.
    return gone ? kExitBusFailure : kExitOk;
}

}  // namespace korven::cli
