#pragma once
// The address part of a network port name ("HOST:PORT" after "rfc2217://" or "tcp://"): an IPv4 address,
// an IPv6 address in brackets or a host name, then a port number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korven::buslib {

struct NetworkAddress {
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 0;
};

// The address, or nothing when `address` is not HOST:PORT.
std::optional<NetworkAddress> ParseNetworkAddress(std::string_view address);

// The one usage sentence for a malformed network port name of the scheme `scheme`.
std::string MalformedNetworkAddressText(std::string_view scheme, std::string_view address);

}  // namespace korven::buslib
