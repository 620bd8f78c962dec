#include "SerialPort.h"

#include "PortLocks.h"
#include "RawLine.h"

// termios2 and BOTHER come from the kernel headers; <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace korven::buslib {

namespace {

timespec Remaining(Line::Clock::time_point deadline) {
    const auto left = deadline - Line::Clock::now();
    if (left <= Line::Clock::duration::zero()) return timespec{0, 0};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// A reply time-out is a fraction of a millisecond over the wire time, so the calling thread's timer slack
// (50 us by default) is narrowed to 1 us while it waits, and given back afterwards.
class PreciseTimerSlack {
public:
    PreciseTimerSlack() {
        const int old = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        if (old > static_cast<int>(kSlackNs) && ::prctl(PR_SET_TIMERSLACK, kSlackNs, 0, 0, 0) == 0)
            restore_ = static_cast<unsigned long>(old);
    }
    ~PreciseTimerSlack() {
        if (restore_ != 0) (void)::prctl(PR_SET_TIMERSLACK, restore_, 0, 0, 0);
    }
    PreciseTimerSlack(const PreciseTimerSlack&) = delete;
    PreciseTimerSlack& operator=(const PreciseTimerSlack&) = delete;

private:
    static constexpr unsigned long kSlackNs = 1000;
    unsigned long restore_ = 0;
};

// Waits for `events` on fd until the deadline. 1 ready, 2 ready with the other end hung up (what is left
// can still be read), 0 deadline passed, -1 error or hang-up.
int WaitFor(int fd, short events, Line::Clock::time_point deadline) {
    const PreciseTimerSlack slack;
    for (;;) {
        pollfd p{fd, events, 0};
        const timespec left = Remaining(deadline);
        const int r = ::ppoll(&p, 1, &left, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) return 0;
        if (p.revents & events) return (p.revents & POLLHUP) != 0 ? 2 : 1;
        return -1;  // POLLERR, POLLHUP or POLLNVAL without data
    }
}

// The terminal's input buffer holds 4096 bytes; half of it may gather unread.
constexpr std::size_t kGatherLimit = 2048;

void SleepUntil(Line::Clock::time_point until) {
    if (Line::Clock::now() >= until) return;
    const PreciseTimerSlack slack;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    const timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

bool ConfigureRaw(int fd, std::uint32_t baudrate) {
    if (ConfigureRawLine(fd, baudrate) != RawLineResult::Configured) return false;
    // Read back: a driver reports the rate it actually runs. Accept what a bus device tolerates (within
    // 2 %); a driver that does not report a rate back is taken at its word.
    termios2 check{};
    if (::ioctl(fd, TCGETS2, &check) != 0) return false;
    if (check.c_ospeed == 0 || check.c_ospeed == baudrate) return true;
    const auto actual = static_cast<double>(check.c_ospeed);
    const auto wanted = static_cast<double>(baudrate);
    return actual > wanted * 0.98 && actual < wanted * 1.02;
}

void RequestLowLatency(int fd) {
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return;  // not a UART driver (pseudo-terminal, ...)
    constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
    if (info.flags & kLowLatency) return;
    info.flags |= kLowLatency;
    (void)::ioctl(fd, TIOCSSERIAL, &info);  // best effort
}

}  // namespace

std::unique_ptr<Line> SerialPort::open(const std::string& path, std::uint32_t baudrate) {
    if (path.empty() || !RateSupported(baudrate)) return nullptr;
    PortFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return nullptr;
    if (!::isatty(fd.get())) return nullptr;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    if (::ioctl(fd.get(), TIOCEXCL) != 0) return nullptr;
    std::unique_ptr<SerialPort> port(new SerialPort(std::move(fd)));
    if (!port->SetBaudrate(baudrate)) return nullptr;
    RequestLowLatency(port->fd_.get());
    port->discardInput();
    return port;
}

std::vector<std::string> SerialPort::holders(const std::string& path) {
    std::vector<std::string> out;
    for (const long pid : PortLockHolders(path)) out.push_back(ProcessText(pid));
    return out;
}

SerialPort::~SerialPort() {
    if (fd_.valid()) (void)::ioctl(fd_.get(), TIOCNXCL);
}

bool SerialPort::SetBaudrate(std::uint32_t baudrate) {
    if (!fd_.valid() || !RateSupported(baudrate)) return false;
    if (!ConfigureRaw(fd_.get(), baudrate)) {
        if (baudrate_ != 0) (void)ConfigureRaw(fd_.get(), baudrate_);  // keep the previous rate in force
        return false;
    }
    baudrate_ = baudrate;
    return true;
}

bool SerialPort::healthy() const {
    if (!fd_.valid()) return false;
    pollfd p{fd_.get(), 0, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void SerialPort::discardInput() {
    if (fd_.valid()) (void)::ioctl(fd_.get(), TCFLSH, TCIFLUSH);
}

bool SerialPort::writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        if (WaitFor(fd_.get(), POLLOUT, deadline) != 1) return false;
    }
    return true;
}

Line::ReadResult SerialPort::readExpected(std::span<std::uint8_t> buffer, std::size_t wanted, Clock::time_point complete,
                                          Clock::time_point deadline) {
    // Bytes the wire cannot have carried yet are left to gather in the terminal's input buffer, as long as
    // they fit it with room to spare: one wake-up then takes them, not one for each arrival.
    if (wanted > 1 && wanted <= kGatherLimit) SleepUntil(std::min(complete, deadline));
    return readSome(buffer, deadline);
}

Line::ReadResult SerialPort::readSome(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
        if (n > 0) return {ReadStatus::Data, static_cast<std::size_t>(n)};
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return {ReadStatus::Error, 0};
        // Nothing left to read after the poll reported a hang-up (a vanished pseudo-terminal keeps polling
        // readable): the line is gone. Without the hang-up a readable line that reads nothing is waited on,
        // but never past the deadline.
        if (hungUp) return {ReadStatus::Error, 0};
        if (Clock::now() >= deadline && n == 0) return {ReadStatus::Timeout, 0};
        // n == 0 (nothing with VMIN = 0) or EAGAIN: wait for input.
        const int w = WaitFor(fd_.get(), POLLIN, deadline);
        if (w == 0) return {ReadStatus::Timeout, 0};
        if (w < 0) return {ReadStatus::Error, 0};
        hungUp = w == 2;
    }
}

}  // namespace korven::buslib
