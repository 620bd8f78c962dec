/*
 * Forwards port-name questions to the line opener; NetworkOpenFailure asks it only about network
 * ports and returns an empty text for others.
 */
#include "PortNames.h"

#include "buslib/serial/LineOpener.h"

namespace korven::ports {

bool IsNetworkPortName(const std::string& name) { return buslib::IsNetworkPort(name); }

std::string PortNameProblem(const std::string& name) { return buslib::PortNameProblem(name); }

std::string NetworkOpenFailure(const std::string& name) {
    return buslib::IsNetworkPort(name) ? buslib::LineOpenFailure(name) : std::string{};
}

}  // namespace korven::ports
