/*
 * Builds a port-list row from a network port's name alone, without connecting, and separately
 * probes the server by opening the line once; ReachText words the outcome, taking a set roundTrip
 * as success.
 */
#include "NetworkPortEntry.h"

#include "NetworkPortRate.h"
#include "bus/binding/LineFacts.h"
#include "buslib/serial/LineOpener.h"

namespace korven::ports {

PortEntry NetworkPortEntry(const std::string& name) {
    return {name, name, RateFixedAtServer(name) ? "network, raw TCP (rate set at the server)" : "network, RFC 2217",
            false};
}

NetworkReach ReachNetworkPort(const std::string& name) {
    NetworkReach reach;
    std::string error;
    const auto line = buslib::OpenLine(name, 0, &error);  // 0: the rate the server has now
    if (!line) {
        // ReachText appends this text, so a refusal without a message gets one here.
        reach.failure = error.empty() ? "the server did not take the connection" : error;
        return reach;
    }
    reach.roundTrip = line->latency();
    return reach;
}

std::string ReachText(const NetworkReach& reach) {
    if (reach.roundTrip) return "round trip " + RoundTripText(*reach.roundTrip);
    return "not reachable: " + reach.failure;
}

}  // namespace korven::ports
