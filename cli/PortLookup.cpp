#include "PortLookup.h"

#include "CliError.h"
#include "bus/ports/PortEnumerator.h"
#include "bus/ports/PortListRules.h"
#include "bus/ports/PortNames.h"

namespace korven::cli {

std::vector<ports::PortEntry> ListPorts() { return ports::PortEnumerator().list(); }

std::string ResolvePortPath(std::string_view port) {
    // A name from a file (a robot file's port) is checked here as --port is on the command line.
    if (const std::string problem = ports::PortNameProblem(std::string(port)); !problem.empty()) throw PortNameError(problem);
    if (port.find('/') != std::string_view::npos) return std::string(port);
    const auto list = ListPorts();
    const int i = ports::FindPortItem(list, port);
    if (i < 0)
        throw BusFailure("Cannot open COM port. No port named '" + std::string(port) +
                         "' is listed ('korven-cli ports' shows the ports).");
    return list[static_cast<std::size_t>(i)].path;
}

}  // namespace korven::cli
