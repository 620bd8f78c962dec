/*
 * Cuts a port name at its scheme, finds the table row serving that scheme and calls the row's
 * functions with the bare address. Opening, listing holders and asking why an open failed share
 * this path, so one name reaches the same transport with the same address each time. A name
 * without a valid scheme matches the row whose scheme is empty and is passed on whole. Nothing is
 * remembered here between calls: a failure reason comes from the transport, asked after its open.
 */
#include "LineOpener.h"

#include "NetworkAddress.h"
#include "NetworkLine.h"
#include "SerialPort.h"

#include <algorithm>
#include <array>

namespace korven::buslib {

namespace {

constexpr std::string_view kSchemeEnd = "://";

// One row per transport; the local serial port serves names without a scheme.
const std::array kTransports{
    LineTransport{"", &SerialPort::open, &SerialPort::holders},
    LineTransport{"rfc2217", &NetworkLine::openRfc2217, &NetworkLine::holders, &NetworkLine::rfc2217Failure},
    LineTransport{"tcp", &NetworkLine::openTcp, &NetworkLine::holders, &NetworkLine::tcpFailure},
};

bool SchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string AddressOf(const std::string& name) {
    const std::string_view scheme = SchemeOf(name);
    return scheme.empty() ? name : name.substr(scheme.size() + kSchemeEnd.size());
}

}  // namespace

// The result is a view into the caller's characters and must not outlive them.
std::string_view SchemeOf(std::string_view name) {
    const std::size_t end = name.find(kSchemeEnd);
    if (end == std::string_view::npos || end == 0) return {};
    for (std::size_t i = 0; i < end; ++i)
        if (!SchemeChar(name[i], i == 0)) return {};  // "/tmp/a://b" is a path
    return name.substr(0, end);
}

const LineTransport* TransportFor(std::string_view name) {
    const std::string_view scheme = SchemeOf(name);
    const auto found = std::find_if(kTransports.begin(), kTransports.end(),
                                    [&](const LineTransport& t) { return t.scheme == scheme; });
    return found == kTransports.end() ? nullptr : &*found;
}

std::string UnknownSchemeText(std::string_view name) {
    std::string text = "unknown scheme " + std::string(SchemeOf(name)) + std::string(kSchemeEnd) +
                       " (known: a device path such as /dev/ttyUSB0";
    for (const LineTransport& t : kTransports)
        if (!t.scheme.empty()) text += ", " + std::string(t.scheme) + std::string(kSchemeEnd);
    return text + ")";
}

std::unique_ptr<Line> OpenLine(const std::string& name, std::uint32_t baudrate, std::string* error) {
    if (error != nullptr) error->clear();
    const LineTransport* transport = TransportFor(name);
    if (transport == nullptr) {
        if (error != nullptr) *error = UnknownSchemeText(name);
        return nullptr;
    }
    auto line = transport->open(AddressOf(name), baudrate);
    // A transport without a failure function leaves the error empty, as cleared above.
    if (!line && error != nullptr && transport->failure != nullptr) *error = transport->failure(AddressOf(name));
    return line;
}

std::string LineOpenFailure(const std::string& name) {
    const LineTransport* transport = TransportFor(name);
    if (transport == nullptr) return UnknownSchemeText(name);
    return transport->failure == nullptr ? std::string{} : transport->failure(AddressOf(name));
}

std::string PortNameProblem(std::string_view name) {
    if (TransportFor(name) == nullptr) return UnknownSchemeText(name);
    if (!IsNetworkPort(name)) return {};
    const std::string_view scheme = SchemeOf(name);
    const std::string_view address = name.substr(scheme.size() + kSchemeEnd.size());
    return ParseNetworkAddress(address) ? std::string{} : MalformedNetworkAddressText(scheme, address);
}

bool IsNetworkPort(std::string_view name) {
    const std::string_view scheme = SchemeOf(name);
    // A network transport added to the table needs its scheme here too, or PortNameProblem returns
    // before it checks the address.
    return scheme == "rfc2217" || scheme == "tcp";
}

std::vector<std::string> LineHolders(const std::string& name) {
    const LineTransport* transport = TransportFor(name);
    return transport == nullptr ? std::vector<std::string>{} : transport->holders(AddressOf(name));
}

}  // namespace korven::buslib
