#pragma once
// The ports the tool can talk to and what a --port value names.

#include "bus/ports/PortEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace korven::cli {

// The port list of the machine: hardware serial ports, then the virtual buses.
std::vector<ports::PortEntry> ListPorts();

// The device path of a --port value: a path (any value with a "/") is taken as it stands; a name is looked
// up in the port list. A name that is not listed is a bus failure (the port is missing).
std::string ResolvePortPath(std::string_view port);

}  // namespace korven::cli
