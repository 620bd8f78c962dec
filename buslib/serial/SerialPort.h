#pragma once
// The local serial port as a Line: raw 8N1 mode at any rate the driver accepts, for use by one owner at a
// time.
//
// The rate is set through the kernel's arbitrary-rate interface (termios2 with BOTHER), so a rate such as
// 57143 or 117647 is asked for as it is, not rounded to a standard rate. The port is opened exclusively
// (TIOCEXCL, plus an advisory lock that also holds against privileged openers), in low-latency mode where
// the driver offers it. All waits are poll()-based against absolute deadlines.

#include "Line.h"
#include "PortFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korven::buslib {

class SerialPort final : public Line {
public:
    static constexpr std::uint32_t kMinBaudrate = 200;
    static constexpr std::uint32_t kMaxBaudrate = 10'500'000;

    // Opens and configures the port; nothing when the path cannot be opened, is in use, is no terminal or
    // refuses the rate. The claim comes before any setting, so a port in use keeps its holder's settings.
    static std::unique_ptr<Line> open(const std::string& path, std::uint32_t baudrate);
    // The processes that hold the port's lock now, "name (process N)" each.
    static std::vector<std::string> holders(const std::string& path);

    // Gives up the exclusive claim before closing, so the next opener is not refused.
    ~SerialPort() override;

    bool SetBaudrate(std::uint32_t baudrate) override;
    std::uint32_t Baudrate() const override { return baudrate_; }
    bool healthy() const override;
    void discardInput() override;
    bool writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    ReadResult readSome(std::span<std::uint8_t> buffer, Clock::time_point deadline) override;
    // Sleeps until `complete` when the bytes fit the terminal's input buffer, then reads as readSome does.
    ReadResult readExpected(std::span<std::uint8_t> buffer, std::size_t wanted, Clock::time_point complete,
                            Clock::time_point deadline) override;
    // A local port does not know its adapter's latency timer: the system's settings for the adapter tell it.
    std::optional<std::chrono::microseconds> latency() const override { return std::nullopt; }

    static bool RateSupported(std::uint32_t baudrate) {
        return baudrate >= kMinBaudrate && baudrate <= kMaxBaudrate;
    }

private:
    explicit SerialPort(PortFd fd) : fd_(std::move(fd)) {}

    PortFd fd_;
    std::uint32_t baudrate_ = 0;
};

}  // namespace korven::buslib
