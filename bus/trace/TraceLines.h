#pragma once
// The packets of traced transactions as lines for people: one per packet (and one for a transaction that
// failed without a packet to show), decoded, with the round trip on replies; as text for a terminal and
// as CSV.

#include "CaptionBook.h"
#include "TraceRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korven::trace {

struct TraceLine {
    std::uint64_t timeUs = 0;
    Direction direction = Direction::Sent;
    bool outcomeOnly = false;                // the line of a failed transaction without a packet to show
    std::optional<std::uint8_t> id;          // none for noise
    std::string instruction;                 // "read", "status", ...; empty for noise
    std::string summary;                     // "read 36 +2 -> 512 (Present Position)"
    std::string errors;                      // error bits in words, or what was wrong with the bytes
    std::optional<std::uint32_t> roundTripUs;
    std::string outcome;                     // the transaction's outcome, on its last line
    std::string origin;
    std::vector<std::uint8_t> bytes;
    bool fault = false;                      // error bits, damaged bytes or a failed transaction
};

// `captions` learns models from the traffic and names items; may be null. `protocol` 1 or 2.
std::vector<TraceLine> LinesOf(const TraceRecord& record, int protocol, CaptionBook* captions);

// "  0.012345 -> 1    read 0 +74" ... with times in seconds since `originUs`.
std::string TextLine(const TraceLine& line, std::uint64_t originUs);

std::string CsvHeader();
std::string CsvLine(const TraceLine& line);
// "FF FF 01 02 ..."
std::string HexBytes(const std::vector<std::uint8_t>& bytes);
// "->", "<-", "xx"
std::string_view DirectionText(Direction d);

}  // namespace korven::trace
