/*
 * Turns trace records into display lines and formats those as terminal text or CSV. LinesOf
 * decodes each packet according to its direction, remembers the latest request so that a reply can
 * be worded together with it, and adds a closing line for a failed exchange. TextLine and CsvLine
 * work from a finished TraceLine and do not decode packets. The caller's CaptionBook carries over
 * from one record to the next, so records are best passed in the order they happened.
 */
#include "TraceLines.h"

#include "PacketDecoder.h"

#include <cstdio>

namespace korven::trace {

namespace {

// Quotes a field only if it holds a comma, a quote or a line feed, and doubles the quotes inside:
// a"b becomes "a""b".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

}  // namespace

// The views returned are of string literals and so end in a null character, which TextLine relies
// on when it passes data() to snprintf.
std::string_view DirectionText(Direction d) {
    switch (d) {
    case Direction::Sent: return "->";
    case Direction::Received: return "<-";
    case Direction::Discarded: return "xx";
    }
    return "";
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        // The separator goes before each byte but the first, so there is no trailing space.
        if (!out.empty()) out += ' ';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

std::vector<TraceLine> LinesOf(const TraceRecord& record, int protocol, CaptionBook* captions) {
    std::vector<TraceLine> lines;
    std::optional<DecodedPacket> request;
    for (const TracedPacket& p : record.packets) {
        TraceLine line;
        line.timeUs = p.timeUs;
        line.direction = p.direction;
        line.origin = record.origin;
        line.bytes = p.bytes;
        const Role role = p.direction == Direction::Sent ? Role::Instruction : Role::Status;
        const auto decoded = p.kind == StreamPiece::Kind::Noise || p.kind == StreamPiece::Kind::Truncated
                                 ? std::nullopt
                                 : DecodePacket(p.bytes, role);
        // Tested before the decoding result, so discarded bytes are shown as stale even if they
        // form a whole packet, and are not marked as a fault.
        if (p.direction == Direction::Discarded) {
            line.summary = "stale " + std::to_string(p.bytes.size()) + " bytes discarded";
        } else if (!decoded) {
            line.summary = (p.kind == StreamPiece::Kind::Truncated ? "cut-short packet, " : "noise, ") +
                           std::to_string(p.bytes.size()) + " bytes";
            line.fault = true;
        } else {
            line.id = decoded->id;
            line.instruction = InstructionName(*decoded);
            if (p.direction == Direction::Sent) {
                request = decoded;
                line.summary = Summary(*decoded, captions);
            } else {
                // Learning comes before the summary, so that the summary can already use what this
                // reply taught. A reply with a wrong checksum teaches nothing.
                if (request && decoded->checksumOk && captions != nullptr) captions->learn(*request, *decoded);
                // Replies to a broadcast carry their own ID, not the request's, and so get a
                // summary of their own.
                line.summary = request && decoded->id == request->id ? TransactionSummary(*request, &*decoded, captions)
                                                                     : Summary(*decoded, captions);
                line.errors = ErrorWords(decoded->protocol, decoded->error);
                // Measured from the start of the record for each reply, so with several replies
                // the later ones show longer times. A time before the start gives 0.
                line.roundTripUs = static_cast<std::uint32_t>(p.timeUs >= record.startUs ? p.timeUs - record.startUs : 0);
                line.fault = decoded->error != 0;
            }
            if (!decoded->checksumOk) {
                // Replaces the error words set above, since the error byte of a damaged packet
                // cannot be relied on.
                line.errors = protocol == 1 ? "bad checksum" : "bad CRC";
                line.fault = true;
            }
        }
        lines.push_back(std::move(line));
    }
    // A failed exchange gets a line of its own, with the time it took to fail.
    if (record.status >= 0x100) {
        TraceLine line;
        line.timeUs = record.endUs;
        line.direction = Direction::Received;
        line.outcomeOnly = true;
        line.id = record.id;
        line.summary = OutcomeText(record.status);
        line.roundTripUs = record.roundTripUs;
        line.origin = record.origin;
        line.fault = true;
        lines.push_back(std::move(line));
    }
    // Runs after the failure line is added, so that line carries the outcome when there is one.
    // Lone noise without a failure gets none. A status below 0x100 with ok false, such as 0x40 in
    // protocol 1.0, reads "refused".
    if (!lines.empty() && (request || record.status >= 0x100)) lines.back().outcome = record.status < 0x100 && !record.ok ? "refused" : OutcomeText(record.status);
    return lines;
}

std::string TextLine(const TraceLine& line, std::uint64_t originUs) {
    const std::uint64_t t = line.timeUs >= originUs ? line.timeUs - originUs : 0;
    char head[64];
    // The ID column is nine wide to fit "broadcast". 1234567 microseconds after the origin prints
    // as 1.234567 seconds, and a line from before the origin prints as zero.
    std::snprintf(head, sizeof head, "%4llu.%06llu %s %-9s ", static_cast<unsigned long long>(t / 1000000),
                  static_cast<unsigned long long>(t % 1000000), line.outcomeOnly ? "!!" : DirectionText(line.direction).data(),
                  line.id ? IdText(*line.id).c_str() : "-");
    std::string out = head;
    out += line.summary;
    if (!line.errors.empty()) out += " [" + line.errors + "]";
    if (line.roundTripUs) {
        char rt[32];
        std::snprintf(rt, sizeof rt, "  %.3f ms", static_cast<double>(*line.roundTripUs) / 1000.0);
        out += rt;
    }
    return out;
}

std::string CsvHeader() { return "time_us,direction,id,instruction,summary,errors,round_trip_us,outcome,origin,bytes"; }

std::string CsvLine(const TraceLine& line) {
    // The fields must keep the order of CsvHeader. Time stays in absolute microseconds, unlike in
    // TextLine, and a missing ID or round trip leaves its field empty so that the columns still
    // line up. The hex bytes need no quoting, as they hold only digits, letters and spaces.
    std::string out = std::to_string(line.timeUs) + ',';
    out += line.outcomeOnly ? "outcome" : line.direction == Direction::Sent ? "sent" : line.direction == Direction::Received ? "received" : "discarded";
    out += ',' + (line.id ? IdText(*line.id) : std::string()) + ',' + CsvField(line.instruction) + ',' +
           CsvField(line.summary) + ',' + CsvField(line.errors) + ',' +
           (line.roundTripUs ? std::to_string(*line.roundTripUs) : std::string()) + ',' + CsvField(line.outcome) + ',' +
           CsvField(line.origin) + ',' + HexBytes(line.bytes);
    return out;
}

}  // namespace korven::trace
