#pragma once
// What the line under an open port knows of itself, as the bus library's LineInfo entry tells it: the round
// trip a network adds to every reply, and why the line ended.

#include "BusLibrary.h"

#include <chrono>
#include <optional>
#include <string>

namespace korven {

struct LineFacts {
    // What the line adds to every reply window (a network line); nothing for a local port, or where the
    // library has no LineInfo.
    std::optional<std::chrono::microseconds> roundTrip;
    std::string fault;  // why the line ended; empty while it works or where the line cannot tell
};

LineFacts LineFactsOf(const BusEntries& bus, VarnelHandle handle);

// "0.42 ms": a round trip as the status bar, the port list and the plans state it.
std::string RoundTripText(std::chrono::microseconds roundTrip);

}  // namespace korven
