#pragma once
// A network port ("rfc2217://HOST:PORT", "tcp://HOST:PORT") as a row of the port list, and one look at its
// server: whether it answers and its round trip.

#include "PortEntry.h"

#include <chrono>
#include <optional>
#include <string>

namespace korven::ports {

// name and path the port's name; the description says the kind of server ("network, RFC 2217").
PortEntry NetworkPortEntry(const std::string& name);

struct NetworkReach {
    std::optional<std::chrono::microseconds> roundTrip;  // when the server answered
    std::string failure;                                 // why not, as one clause
};

// Connects once and lets go (an RFC 2217 server is asked for its rate, not given one); within the
// connection's and the rate confirmation's time-outs.
NetworkReach ReachNetworkPort(const std::string& name);

// "round trip 0.12 ms", or "not reachable: connection refused (nothing serves that port)".
std::string ReachText(const NetworkReach& reach);

}  // namespace korven::ports
