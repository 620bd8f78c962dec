#pragma once
// A serial port in raw 8N1 mode at any rate the driver accepts, for use by one owner at a time.
//
// The rate is set through the kernel's arbitrary-rate interface (termios2 with BOTHER), so a rate such as
// 57143 or 117647 is asked for as it is, not rounded to a standard rate. The port is opened exclusively
// (TIOCEXCL, plus an advisory lock that also holds against privileged openers), in low-latency mode where
// the driver offers it. All waits are poll()-based against absolute deadlines.

#include "PortFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korven::buslib {

class SerialPort {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint32_t kMinBaudrate = 200;
    static constexpr std::uint32_t kMaxBaudrate = 10'500'000;

    // Opens and configures the port; nothing when the path cannot be opened, is in use, is no terminal or
    // refuses the rate.
    static std::optional<SerialPort> open(const std::string& path, std::uint32_t baudrate);

    SerialPort(SerialPort&&) noexcept = default;
    SerialPort& operator=(SerialPort&&) = delete;
    // Gives up the exclusive claim before closing, so the next opener is not refused.
    ~SerialPort();

    bool SetBaudrate(std::uint32_t baudrate);
    std::uint32_t Baudrate() const { return baudrate_; }

    // False once the line has hung up (adapter unplugged, far end of a pseudo-terminal gone).
    bool healthy() const;

    // Drops every byte received and not yet read.
    void discardInput();

    // Writes every byte before the deadline; false on an error or when the deadline passes first.
    bool writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline);

    enum class ReadStatus { Data, Timeout, Error };
    struct ReadResult {
        ReadStatus status;
        std::size_t count;
    };
    // Waits until bytes arrive or the deadline passes, then reads what is there (up to buffer size).
    ReadResult readSome(std::span<std::uint8_t> buffer, Clock::time_point deadline);

    static bool RateSupported(std::uint32_t baudrate) {
        return baudrate >= kMinBaudrate && baudrate <= kMaxBaudrate;
    }

private:
    explicit SerialPort(PortFd fd) : fd_(std::move(fd)) {}

    PortFd fd_;
    std::uint32_t baudrate_ = 0;
};

}  // namespace korven::buslib
