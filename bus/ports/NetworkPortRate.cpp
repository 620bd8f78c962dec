/*
 * Treats a port whose scheme is exactly "tcp" as one with a fixed rate and words two messages for
 * it; neither text function checks the scheme, so the caller has to ask RateFixedAtServer first.
 */
#include "NetworkPortRate.h"

#include "buslib/serial/LineOpener.h"

namespace korven::ports {

bool RateFixedAtServer(const std::string& portName) { return buslib::SchemeOf(portName) == "tcp"; }

std::string FixedRateNote(const std::string& portName, std::uint32_t rate) {
    return portName + " carries the rate set at its server; the tool cannot change it and takes it as " +
           std::to_string(rate) + " bit/s.";
}

std::string FixedRateSweepText(const std::string& portName) {
    return "Cannot sweep rates on " + portName +
           ": the rate is set at its server and cannot be changed from here. Give the server's rate with --baud, "
           "or serve the port as rfc2217:// so that the tool sets the rate.";
}

}  // namespace korven::ports
