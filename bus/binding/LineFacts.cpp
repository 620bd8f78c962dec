#include "LineFacts.h"

#include <cstdio>
#include <cstring>

namespace korven {

LineFacts LineFactsOf(const BusEntries& bus, VarnelHandle handle) {
    LineFacts facts;
    VarnelLineInfo info{};
    if (bus.LineInfo == nullptr || handle == 0 || bus.LineInfo(handle, &info) == 0) return facts;
    if (info.roundTripKnown != 0) facts.roundTrip = std::chrono::microseconds(info.roundTripUs);
    facts.fault.assign(info.fault, ::strnlen(info.fault, sizeof info.fault));
    return facts;
}

std::string RoundTripText(std::chrono::microseconds roundTrip) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", static_cast<double>(roundTrip.count()) / 1000.0);
    return text;
}

}  // namespace korven
