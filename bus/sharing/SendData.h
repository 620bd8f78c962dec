#pragma once
// Messages between running instances of the program (and other programs that join the same channel).
//
// A channel is a folder "<runtime folder>/<UniqueName>" (mode 0700) holding one listening local socket
// per member, "<pid>-<n>-<random>.sock". SendData() delivers one message to every socket of the channel,
// this member's own included, one after the other, and for each waits until the receiver's handler has
// finished. While it waits it goes on receiving: a receiver's handler may itself send to the waiting
// sender.
//
// Wire format, per connection: kind (32-bit little-endian), byte count (32-bit little-endian), the
// bytes; the receiver answers one byte (0x06) once its handler has returned, then the connection
// closes. Only peers running as the same user are served; a message longer than kMaxMessageSize, or
// one that does not arrive completely within the time-out, drops the connection unanswered.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/UniqueFd.h"

class QSocketNotifier;

namespace korven {

class TSendData : public QObject {
    Q_OBJECT
public:
    using TMessageHandler = std::function<void(TSendData& sender)>;

    static constexpr std::string_view kDefaultUniqueName = "HogeHogeReceiver";
    static constexpr std::size_t kMaxMessageSize = 64 * 1024;
    static constexpr std::chrono::milliseconds kDefaultPeerTimeout{2000};

    // Joins the channel at the first turn of the event loop (so that UniqueName can be set first), or
    // earlier through listen() or SendData().
    explicit TSendData(QObject* parent = nullptr);
    ~TSendData() override;
    TSendData(const TSendData&) = delete;
    TSendData& operator=(const TSendData&) = delete;

    // The channel's name: 1 to 255 bytes, no '/' or NUL, not starting with '.'. An invalid name is
    // refused (false) and the old one kept. Changing it while joined moves this member to the new channel.
    [[nodiscard]] const std::string& UniqueName() const { return uniqueName_; }
    bool setUniqueName(std::string name);

    // Kind of the next message sent; after a message arrives, the kind received.
    [[nodiscard]] std::uint32_t DataKind() const { return dataKind_; }
    void setDataKind(std::uint32_t kind) { dataKind_ = kind; }

    // The setter replaces SendMemory with the text's bytes and one NUL byte; the getter returns the text
    // at the start of ReceiveMemory up to its first NUL (or its end, when it holds none).
    void setStr(std::string_view text);
    [[nodiscard]] std::string Str() const;

    [[nodiscard]] std::vector<std::uint8_t>& SendMemory() { return sendMemory_; }
    [[nodiscard]] const std::vector<std::uint8_t>& SendMemory() const { return sendMemory_; }
    [[nodiscard]] const std::vector<std::uint8_t>& ReceiveMemory() const { return receiveMemory_; }

    // Called on the owner's thread after DataKind and ReceiveMemory hold a received message; the sender
    // is answered when it returns. An empty handler ignores messages. Exceptions are swallowed. The
    // handler must not destroy this object (deleteLater() is fine).
    [[nodiscard]] const TMessageHandler& OnMessage() const { return onMessage_; }
    void setOnMessage(TMessageHandler handler) { onMessage_ = std::move(handler); }

    // Sends SendMemory with DataKind to every member of the channel and waits for each (at most the peer
    // time-out each; a member that does not answer in time is skipped). Socket files nobody listens on
    // are removed. Returns whether any member, this one included, was reached. A SendMemory longer than
    // kMaxMessageSize is not sent (false).
    bool SendData();

    // What the last SendData() achieved: members reached (this one included), and how many of them
    // answered within the time-out.
    struct TDeliveryCount {
        std::size_t reached = 0;
        std::size_t answered = 0;
    };
    [[nodiscard]] TDeliveryCount lastDelivery() const { return lastDelivery_; }

    // Joins the channel now; false (see LastError) when the channel folder or socket cannot be made.
    bool listen();
    [[nodiscard]] bool listening() const { return listener_.valid(); }
    [[nodiscard]] const std::filesystem::path& socketPath() const { return socketPath_; }
    [[nodiscard]] const std::string& lastError() const { return error_; }

    // Bound of every wait: for a peer's answer, and for an incoming message to arrive completely.
    void setPeerTimeout(std::chrono::milliseconds timeout) { peerTimeout_ = timeout; }
    [[nodiscard]] std::chrono::milliseconds peerTimeout() const { return peerTimeout_; }

    static bool isValidUniqueName(std::string_view name);

private:
    using Clock = std::chrono::steady_clock;

    struct TIncoming {
        UniqueFd fd;
        std::vector<std::uint8_t> data;
        Clock::time_point deadline;
        QPointer<QSocketNotifier> notifier;
    };

    void stopListening();
    std::vector<std::filesystem::path> channelSockets() const;
    bool Exchange(int fd, const std::vector<std::uint8_t>& frame);
    void deliver(std::uint32_t kind, std::vector<std::uint8_t> bytes);

    void acceptIncoming();
    void serveIncoming(std::uint64_t id);
    void dropIncoming(std::uint64_t id);
    void dropExpiredIncoming();
    void scheduleReaper();
    Clock::time_point earliestIncomingDeadline() const;

    std::string uniqueName_{kDefaultUniqueName};
    std::uint32_t dataKind_ = 0;
    std::vector<std::uint8_t> sendMemory_;
    std::vector<std::uint8_t> receiveMemory_;
    TMessageHandler onMessage_;
    std::chrono::milliseconds peerTimeout_ = kDefaultPeerTimeout;
    std::string error_;
    TDeliveryCount lastDelivery_;

    UniqueFd listener_;
    std::filesystem::path socketPath_;
    QPointer<QSocketNotifier> listenNotifier_;
    std::map<std::uint64_t, TIncoming> incoming_;
    std::uint64_t nextIncomingId_ = 1;
    QTimer reaper_;
};

}  // namespace korven
