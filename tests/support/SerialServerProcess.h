#pragma once
// Debian's ser2net serving one pseudo-terminal on 127.0.0.1 at a free port, for a test or benchmark: as an
// RFC 2217 server (the client sets the rate) or as a raw TCP server (the rate fixed here), with chardelay off.
// Killed and started again at the same port to make a network bus drop and come back.

#include "TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace korven::testsupport {

class SerialServerProcess {
public:
    enum class Mode { Rfc2217, Raw };

    // `rate` is the line's rate in raw mode (and the starting rate in RFC 2217 mode).
    SerialServerProcess(const std::string& device, Mode mode, std::uint32_t rate);
    ~SerialServerProcess();
    SerialServerProcess(const SerialServerProcess&) = delete;
    SerialServerProcess& operator=(const SerialServerProcess&) = delete;

    static bool available();  // ser2net is installed
    static const char* scheme(Mode mode) { return mode == Mode::Rfc2217 ? "rfc2217" : "tcp"; }

    bool started() const { return pid_ > 0; }
    std::uint16_t port() const { return port_; }
    // "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT".
    std::string url() const;

    // Ends the server at once (its connections drop); start() brings it back at the same port.
    void kill();
    bool start();

private:
    TempDir dir_;
    Mode mode_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A free TCP port on 127.0.0.1 now.
std::uint16_t FreeLoopbackPort();

}  // namespace korven::testsupport
