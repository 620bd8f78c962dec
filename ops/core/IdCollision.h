#pragma once
// Before a device is given another ID or rate: does some other device already answer there? Two devices on
// one ID both obey every write sent to it, so the move would change the bystander too and leave the two
// answering as one.

#include "bus/binding/BusLibrary.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korven {

// Pings `id` at the port's present rate. Nothing when no device answers there; otherwise what holds the ID
// in plain words ("device 5 (AX-12)"). A damaged reply counts as an answer: something is there.
std::optional<std::string> OccupantAt(const BusEntries& bus, VarnelHandle handle, int id);

// Whether a move from (id, rate) to (newId, newRate) needs the check: the ID changes, or the rate changes by
// more than a device's own rate tolerance (at nearly the same rate an occupant would have answered already).
bool MoveNeedsCheck(int id, std::uint32_t rate, int newId, std::uint32_t newRate);

// "ID 5 at 57600 bit/s is already taken by device 5 (AX-12)"
std::string OccupiedText(int id, std::uint32_t rate, const std::string& occupant);

}  // namespace korven
