/*
 * Opens a pseudo-terminal pair, prepares the slave end as a raw line, and owns both descriptors
 * until destruction.
 */
#include "PtyPort.h"

#include "LineRate.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace korven::vbus {

namespace {

// Reads errno at once, so call it directly after the failing call with nothing in between.
[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

PtyPort::PtyPort() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0) Fail("posix_openpt");
    try {
        // The slave cannot be opened until grantpt and unlockpt have both succeeded, in this
        // order.
        if (::grantpt(master_) != 0) Fail("grantpt");
        if (::unlockpt(master_) != 0) Fail("unlockpt");
        std::array<char, 128> name{};
        if (::ptsname_r(master_, name.data(), name.size()) != 0) Fail("ptsname");
        slavePath_ = name.data();
        heldSlave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (heldSlave_ < 0) Fail("open pseudo-terminal slave");
        struct termios tio {};
        if (::tcgetattr(heldSlave_, &tio) != 0) Fail("tcgetattr");
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        if (::tcsetattr(heldSlave_, TCSANOW, &tio) != 0) Fail("tcsetattr");
        // Must follow tcsetattr, which writes the whole settings block, speed included, and would
        // overwrite a rate set earlier.
        if (!SetLineRate(heldSlave_, 1000000)) Fail("set line rate");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the descriptors are closed here.
        if (heldSlave_ >= 0) ::close(heldSlave_);
        ::close(master_);
        throw;
    }
}

void PtyPort::releaseExclusive() { ::ioctl(heldSlave_, TIOCNXCL); }

PtyPort::~PtyPort() {
    ::close(heldSlave_);
    ::close(master_);
}

}  // namespace korven::vbus
