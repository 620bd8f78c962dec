#pragma once
// The IPv4 loopback address at a port (0: the kernel picks one), for the tests' own servers and relays.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace korven::testsupport {

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

}  // namespace korven::testsupport
