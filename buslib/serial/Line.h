#pragma once
// The byte stream to a bus, whatever carries it: a local serial port today, other transports beside it
// (LineOpener.h picks one by the port name's scheme). Everything above it (the bus libraries' sessions,
// discovery and commissioning, the listener) talks to a Line and never to a device file.
//
// Every wait is bounded by an absolute deadline; nothing blocks for a count of bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korven::buslib {

class Line {
public:
    using Clock = std::chrono::steady_clock;

    enum class ReadStatus { Data, Timeout, Error };
    struct ReadResult {
        ReadStatus status;
        std::size_t count;
    };

    virtual ~Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Moves the line to another rate; false leaves the previous rate in force.
    virtual bool SetBaudrate(std::uint32_t baudrate) = 0;
    virtual std::uint32_t Baudrate() const = 0;

    // False once the line is gone (adapter unplugged, far end of a pseudo-terminal closed, peer lost).
    virtual bool healthy() const = 0;

    // Drops every byte received and not yet read.
    virtual void discardInput() = 0;

    // Writes every byte before the deadline; false on an error or when the deadline passes first.
    virtual bool writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;

    // Waits until bytes arrive or the deadline passes, then reads what is there (up to the buffer's size).
    virtual ReadResult readSome(std::span<std::uint8_t> buffer, Clock::time_point deadline) = 0;

    // As readSome, for a reader that expects `wanted` more bytes and knows the wire cannot have carried them
    // all before `complete`: the line may let them gather until then (never past the deadline) rather than
    // wake for each arrival. A line that gains nothing by it reads as readSome does.
    virtual ReadResult readExpected(std::span<std::uint8_t> buffer, std::size_t wanted, Clock::time_point complete,
                                    Clock::time_point deadline) {
        (void)wanted;
        (void)complete;
        return readSome(buffer, deadline);
    }

    // How long the line's adapter may hold received bytes back before passing them on, when the line
    // itself knows it; nothing when it must be looked up elsewhere (a local port's adapter settings).
    virtual std::optional<std::chrono::microseconds> latency() const = 0;

    // A request that wants one reply was written just now; `ownShare` is how long the reply may take
    // without this line's help (the wire time both ways and the longest return delay). A line that measures
    // its latency takes what the reply needs beyond that as a sample, also when the reply comes too late
    // for its transaction.
    virtual void expectReply(std::chrono::nanoseconds ownShare) { (void)ownShare; }

    // Why the line ended, as one clause ("the server closed the connection"); empty while it works or
    // where the line cannot tell (a local port: the system's state of the device tells it).
    virtual std::string fault() const { return {}; }

protected:
    Line() = default;
};

}  // namespace korven::buslib
