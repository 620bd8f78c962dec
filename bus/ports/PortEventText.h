#pragma once
// Texts of the port-event label in the top bar.

#include <string>
#include <string_view>

namespace korven::ports {

// Shown at every open and close of the port.
inline constexpr std::string_view kPortEventCleared = "[]";

// A peer instance closed or opened the port: "[Remote]" + name + " Close" / " Open".
std::string RemotePortText(std::string_view portName, bool opened);

// The adapter of the open port went away and the port was closed: "[Device] " + name + " Close".
std::string DeviceClosedText(std::string_view portName);

}  // namespace korven::ports
