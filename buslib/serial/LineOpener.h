#pragma once
// Opens the line a port name asks for. The name's scheme picks the transport ("xyz://address"); a name
// without one is a local device path ("/dev/ttyUSB0", a virtual bus's link). A new transport is one class
// implementing Line and one row in the table of LineOpener.cpp.

#include "Line.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korven::buslib {

struct LineTransport {
    std::string_view scheme;  // before "://" in a port name; empty for a local device path
    // Opens the line at `address` (the name without its scheme) for exclusive use at `baudrate`; nothing
    // when it cannot be opened, is in use or refuses the rate. A line in use is left as its holder set it.
    std::unique_ptr<Line> (*open)(const std::string& address, std::uint32_t baudrate);
    // Who holds the line at `address` now, one entry each ("korven-cli (process 4242)"); empty when nobody
    // is known to.
    std::vector<std::string> (*holders)(const std::string& address);
    // Why the last open of `address` failed, as one sentence naming the port; nothing where the caller finds
    // that out itself (a local port: PortOpenDiagnosis).
    std::string (*failure)(const std::string& address) = nullptr;
};

// The scheme of a port name ("xyz" of "xyz://..."); empty for a device path.
std::string_view SchemeOf(std::string_view name);

// The transport for a port name; nothing for a scheme no transport serves.
const LineTransport* TransportFor(std::string_view name);

// "unknown scheme xyz:// (known: a device path such as /dev/ttyUSB0, ...)": why a name opens nothing.
std::string UnknownSchemeText(std::string_view name);

// Opens the line a port name asks for. `error`, when given, is set to a sentence when the name's scheme is
// unknown or the transport tells why it refused (left empty when the reason is for the caller to find out).
std::unique_ptr<Line> OpenLine(const std::string& name, std::uint32_t baudrate, std::string* error = nullptr);

// Why the last open of a port name failed, where its transport tells it (see LineTransport::failure).
std::string LineOpenFailure(const std::string& name);

// What is wrong with a port name as written, as one sentence (an unknown scheme, a network address that is
// not HOST:PORT); empty for a name that may be opened. A device path is never wrong here: whether it opens
// is for the port to say.
std::string PortNameProblem(std::string_view name);

// True for a port name served over the network (rfc2217://, tcp://).
bool IsNetworkPort(std::string_view name);

// Who holds the line a port name asks for (see LineTransport::holders).
std::vector<std::string> LineHolders(const std::string& name);

}  // namespace korven::buslib
