// Kept apart from <termios.h>: the kernel's termios2 definitions clash with the C library's.
#include "LineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korven::vbus {

std::optional<std::uint32_t> ReadLineRate(int fd) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(tio.c_ospeed);
}

bool SetLineRate(int fd, std::uint32_t bitsPerSecond) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = bitsPerSecond;
    tio.c_ospeed = bitsPerSecond;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace korven::vbus
