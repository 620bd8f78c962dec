/*
 * Builds the port-event texts; "[Remote]" joins the name without a space, as in "[Remote]ttyUSB0
 * Open", while "[Device]" has one.
 */
#include "PortEventText.h"

namespace korven::ports {

std::string RemotePortText(std::string_view portName, bool opened) {
    return "[Remote]" + std::string(portName) + (opened ? " Open" : " Close");
}

std::string DeviceClosedText(std::string_view portName) { return "[Device] " + std::string(portName) + " Close"; }

}  // namespace korven::ports
