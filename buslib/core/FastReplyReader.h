#pragma once
// Receiving the one reply of a fast group read (buslib/protocol/FastReply.h): bytes are read until every
// listed device's part has been seen, the packet's length is reached, or the deadline passes. A device
// whose part was taken gets the outcome of a single read (its error bits, refused by `refusedMask`); the
// others get what was seen of them: a part with a bad CRC, a part cut short, a reply without a header
// (malformed), or nothing.

#include "GroupReplyReader.h"

#include "buslib/protocol/FastReply.h"
#include "buslib/serial/Line.h"
#include "buslib/serial/Tracer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace korven::buslib {

std::vector<GroupReply> AwaitFastReply(Line& port, const Tracer* trace, std::span<const protocol::FastPart> parts,
                                       std::uint8_t refusedMask, Line::Clock::time_point deadline);

}  // namespace korven::buslib
