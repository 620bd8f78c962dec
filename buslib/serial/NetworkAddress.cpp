/*
 * Splits an address into host and port and accepts it only if both parts pass. The bracketed and
 * the plain form each leave the colon and port in the same variable, so one set of port checks
 * serves both. Only the spelling is judged; no name is resolved.
 */
#include "NetworkAddress.h"

#include <algorithm>
#include <charconv>

namespace korven::buslib {

namespace {

bool HostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool V6Char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace

std::optional<NetworkAddress> ParseNetworkAddress(std::string_view address) {
    std::string_view host;
    std::string_view rest;
    if (address.starts_with('[')) {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = address.substr(1, close - 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), V6Char)) return std::nullopt;
        rest = address.substr(close + 1);
    } else {
        // In an unbracketed "::1:2000" the last colon leaves "::1" as host, which HostNameChar
        // refuses, so IPv6 needs its brackets.
        const std::size_t colon = address.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = address.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), HostNameChar)) return std::nullopt;
        rest = address.substr(colon);
    }
    // Refuses "host:" with no digits and "[::1]2000" with no colon after the bracket.
    if (rest.size() < 2 || rest[0] != ':') return std::nullopt;
    const std::string_view digits = rest.substr(1);
    // At most five digits means at most 99999, so the conversion below cannot overflow and its
    // result needs no check.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned port = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (port == 0 || port > 65535) return std::nullopt;
    return NetworkAddress{std::string(host), static_cast<std::uint16_t>(port)};
}

std::string MalformedNetworkAddressText(std::string_view scheme, std::string_view address) {
    const std::string s(scheme);
    return "malformed network port " + s + "://" + std::string(address) + ": write " + s +
           "://HOST:PORT with a port number from 1 to 65535 (an IPv6 address in brackets: " + s +
           "://[::1]:2000)";
}

}  // namespace korven::buslib
