/*
 * Opens a serial device read-only, sets its line up, and then turns each poll and read into one of
 * three outcomes: data, silence or a lost line.
 */
#include "ListenPort.h"

#include "buslib/serial/RawLine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korven::trace {

std::optional<ListenPort> ListenPort::open(const std::string& path, std::uint32_t baudrate, std::string& error) {
    // O_NOCTTY keeps the port from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps both open and read from blocking. The UniqueFd closes it on each early return below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    switch (buslib::ConfigureRawLine(fd.get(), baudrate)) {
    case buslib::RawLineResult::Configured: break;
    case buslib::RawLineResult::NotATerminal: error = "not a serial port"; return std::nullopt;
    case buslib::RawLineResult::RateRefused:
        error = "the port refuses " + std::to_string(baudrate) + " bit/s";
        return std::nullopt;
    }
    return ListenPort(std::move(fd));
}

ListenPort::Read ListenPort::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds wait, std::size_t& count) {
    count = 0;
    pollfd p{fd_.get(), POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(wait.count()));
    // A signal ends the wait early, so Quiet may come before the full time has passed.
    if (r < 0) return errno == EINTR ? Read::Quiet : Read::Gone;
    if (r == 0) return Read::Quiet;
    const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n > 0) {
        count = static_cast<std::size_t>(n);
        return Read::Data;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read::Quiet;
    // Zero bytes count as the end only together with POLLHUP; without it the line is merely
    // silent.
    if (n == 0 && (p.revents & POLLHUP) == 0) return Read::Quiet;
    return Read::Gone;  // hung up: the adapter or the tap went away
}

}  // namespace korven::trace
