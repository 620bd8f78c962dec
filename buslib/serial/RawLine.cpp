/*
 * Reads the terminal's current settings, changes them to raw 8N1 at the asked rate and writes them
 * back, so whatever is not named here stays as the driver had it.
 */
#include "RawLine.h"

// termios2 and BOTHER come from the kernel headers; <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korven::buslib {

RawLineResult ConfigureRawLine(int fd, std::uint32_t baudrate) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return RawLineResult::NotATerminal;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The old rate code must be cleared in both the output and the input (IBSHIFT) position:
    // BOTHER is a code in that same field, and only with it does the kernel take the rates from
    // c_ospeed and c_ispeed.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= static_cast<tcflag_t>(CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT));
    tio.c_ispeed = baudrate;
    tio.c_ospeed = baudrate;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &tio) == 0 ? RawLineResult::Configured : RawLineResult::RateRefused;
}

}  // namespace korven::buslib
