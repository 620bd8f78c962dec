#pragma once
// A pseudo-terminal whose slave end stands in for a serial port: the test holds the master end, sees the
// rate the port was set to, and writes and reads the bytes the far end of the line would.

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace korven::testsupport {

class PseudoTerminal {
public:
    PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The port's path; empty when no pseudo-terminal could be had.
    const std::string& slave() const { return slave_; }
    // The rate the terminal is set to, as any process sees it.
    unsigned rate() const {
        termios2 tio{};
        return ::ioctl(master_, TCGETS2, &tio) == 0 ? tio.c_ospeed : 0;
    }
    // Bytes from the far end onto the line; false when not all were taken.
    bool write(const std::vector<std::uint8_t>& bytes) const {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Up to `count` bytes written onto the line, waiting up to 5 s for each piece.
    // Bytes the port's user wrote, waiting up to 5 s for them; also while nobody has the port open yet
    // (a server that opens the device only when its client connects).
    std::vector<std::uint8_t> read(std::size_t count) const {
        std::vector<std::uint8_t> got;
        // Held while waiting, so that a port nobody has open does not read as hung up.
        const int held = ::open(slave_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        pollfd p{master_, POLLIN, 0};
        while (got.size() < count && ::poll(&p, 1, 5000) > 0) {
            std::uint8_t b[256];
            const ssize_t n = ::read(master_, b, sizeof b);
            if (n <= 0) break;
            got.insert(got.end(), b, b + n);
        }
        if (held >= 0) ::close(held);
        return got;
    }

private:
    int master_;
    std::string slave_;
};

}  // namespace korven::testsupport
