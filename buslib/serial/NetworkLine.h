#pragma once
// A bus served over the network by a serial-port server, as a Line: "rfc2217://HOST:PORT" (Telnet with the
// COM-PORT-OPTION, so the client sets the rate) or "tcp://HOST:PORT" (raw bytes, the rate fixed at the
// server).
//
// The Telnet layer is libtelnet's (negotiation, IAC escaping of the data both ways); the socket and every
// wait are ours, poll()-based against the Line's absolute deadlines. On rfc2217:// each rate change is sent
// as SET-BAUDRATE and confirmed by the server before the call returns, so no byte goes out at the old
// rate. The line's latency() is what the network adds to a reply: the server's round trip measured when
// the line opens (rfc2217://: a confirmation of the rate it has; tcp://: the connection's handshake), or
// more when the replies of the recent transactions needed more (the kernel's
// arrival time of each reply against the request, so a reply that came too late for its transaction
// counts as well).

#include "Line.h"
#include "PortFd.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct telnet_t;

namespace korven::buslib {

class NetworkLine final : public Line {
public:
    enum class Mode { Rfc2217, Raw };

    // How long a connection or a rate confirmation may take before the server counts as not answering.
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};
    static constexpr std::chrono::milliseconds kConfirmTimeout{2000};

    // A rate of 0 on rfc2217:// takes the rate the server has now (the query of RFC 2217).
    static std::unique_ptr<Line> openRfc2217(const std::string& address, std::uint32_t baudrate);
    static std::unique_ptr<Line> openTcp(const std::string& address, std::uint32_t baudrate);
    // A network port is shared the server's way: it answers a second client itself.
    static std::vector<std::string> holders(const std::string&) { return {}; }
    // Why the last open of a network port failed in this process, or why its line ended ("connection
    // refused (nothing serves that port)"); empty when it opened.
    static std::string rfc2217Failure(const std::string& address);
    static std::string tcpFailure(const std::string& address);

    ~NetworkLine() override;

    bool SetBaudrate(std::uint32_t baudrate) override;
    std::uint32_t Baudrate() const override { return baudrate_; }
    bool healthy() const override { return healthy_; }
    void discardInput() override;
    bool writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    ReadResult readSome(std::span<std::uint8_t> buffer, Clock::time_point deadline) override;
    std::optional<std::chrono::microseconds> latency() const override { return latency_; }
    void expectReply(std::chrono::nanoseconds ownShare) override;
    std::string fault() const override { return fault_; }

    // Called from the Telnet layer's event handler.
    void onTelnetEvent(const void* event);

private:
    NetworkLine(Mode mode, std::string name, PortFd fd);

    static std::unique_ptr<Line> open(Mode mode, const std::string& address, std::uint32_t baudrate);
    bool sendRaw(std::span<const std::uint8_t> bytes, Clock::time_point deadline);
    // Receives once (waiting until the deadline) and passes the bytes through the Telnet layer; false when
    // the deadline passed first or the connection is gone.
    bool receive(Clock::time_point deadline);
    bool flushOutgoing(Clock::time_point deadline);
    void lost(const std::string& what);
    void noteRoundTrip(std::chrono::microseconds sample);
    // A reply's bytes arrived at `arrival` (the kernel's receive time).
    void noteArrival(std::chrono::nanoseconds arrival);
    void updateLatency();

    Mode mode_;
    std::string name_;  // "rfc2217://127.0.0.1:2000"
    PortFd fd_;
    std::unique_ptr<telnet_t, void (*)(telnet_t*)> telnet_;
    std::vector<std::uint8_t> received_;  // data bytes decoded and not yet read
    std::size_t receivedAt_ = 0;
    std::vector<std::uint8_t> outgoing_;  // encoded bytes the Telnet layer wants sent
    std::optional<std::uint32_t> confirmed_;
    bool protocolError_ = false;
    bool healthy_ = true;
    std::uint32_t baudrate_ = 0;
    std::chrono::microseconds lastConfirm_{0};  // how long the last rate confirmation took
    std::string fault_;
    // The server's round trips measured apart from the transactions, the last few.
    std::array<std::chrono::microseconds, 8> samples_{};
    std::size_t nextSample_ = 0;
    // What the replies of the last few transactions needed beyond their own share.
    std::array<std::chrono::microseconds, 8> replyExcess_{};
    std::size_t nextExcess_ = 0;
    std::chrono::microseconds latency_{0};
    // The wall-clock time the last request left (the kernel stamps arrivals on that clock), and the reply
    // awaited since, with its own share.
    std::chrono::nanoseconds lastSend_{0};
    struct AwaitedReply {
        std::chrono::nanoseconds sent;
        std::chrono::nanoseconds ownShare;
        bool sampled = false;
    };
    std::optional<AwaitedReply> awaited_;
};

}  // namespace korven::buslib
