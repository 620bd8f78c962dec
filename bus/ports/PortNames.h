#pragma once
// What a port name is, as the line opener reads it: a network port ("rfc2217://HOST:PORT",
// "tcp://HOST:PORT") or a local device path; whether it is written so that it can be opened at all; and
// why a network port's last open in this process failed.

#include <string>

namespace korven::ports {

bool IsNetworkPortName(const std::string& name);

// One sentence on what is wrong with the name as written (an unknown scheme, a network address that is
// not HOST:PORT); empty for a name that may be opened.
std::string PortNameProblem(const std::string& name);

// Why the last open of a network port in this process failed ("connection refused (nothing serves that
// port)"); empty for a local port, whose reasons the system's state of the device tells.
std::string NetworkOpenFailure(const std::string& name);

}  // namespace korven::ports
