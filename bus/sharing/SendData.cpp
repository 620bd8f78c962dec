/*
 * Passes framed messages between the members of a named channel, each listening on its own local
 * socket in a folder named after the channel. SendData connects to the members in turn, and
 * Exchange writes the frame and waits for a one-byte answer. Incoming connections are kept in
 * incoming_ by id and read by serveIncoming, called from socket notifiers in the event loop or
 * from Exchange's own poll while a send waits. A complete message goes to deliver, and only then
 * is the sender answered. Sending and receiving have separate buffers but share dataKind_.
 */
#include "SendData.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bus/instance/LocalSocket.h"
#include "bus/instance/RuntimeFolder.h"

namespace korven {
namespace fs = std::filesystem;

namespace {

// A frame is the kind and the body length, four bytes each with the lowest byte first, then the
// body. Kind 1 with the text "ab" is 01 00 00 00, 03 00 00 00, 61 62 00.
constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kAcknowledge = 0x06;
// Limits how many connections, and so descriptors and partial messages, are held at once.
constexpr std::size_t kMaxIncoming = 32;
constexpr std::string_view kSocketSuffix = ".sock";

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// lstat does not follow links, so a symbolic link to a directory is refused, as is a directory of
// another user.
bool IsOwnRealDirectory(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool IsMemberSocketName(const std::string& name) {
    return name.size() > kSocketSuffix.size() && name.front() != '.' &&
           name.compare(name.size() - kSocketSuffix.size(), kSocketSuffix.size(), kSocketSuffix) == 0;
}

// "<pid>-<n>-<random>.sock": unique among the members of a channel.
std::string NewMemberName() {
    // Tells apart the members within one process; the pid tells apart processes, and the random
    // part keeps a reused pid from meeting a leftover socket.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(random()));
    return std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + suffix + std::string(kSocketSuffix);
}

// Rounds up, so 0.4 ms left gives 1 and a poll does not spin on 0 just before the deadline. A
// deadline already past gives 0, and long waits are cut to a minute, after which the callers
// compute the rest anew.
int MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

void Dispose(QPointer<QSocketNotifier>& notifier) {
    // The notifier may be the sender of the signal being handled: let the event loop delete it.
    if (notifier) {
        // Deletion comes later, but the descriptor may be closed right after this call, so the
        // notifier must stop watching it now.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    notifier.clear();
}

}  // namespace

// Sets up the timer that drops stalled connections and queues the first listen(). The queued call
// is bound to `this`, so it is discarded if the object is destroyed first. Without an application
// object nothing is queued, and the channel is joined by SendData or an explicit listen().
TSendData::TSendData(QObject* parent) : QObject(parent) {
    reaper_.setSingleShot(true);
    connect(&reaper_, &QTimer::timeout, this, [this] {
        dropExpiredIncoming();
        scheduleReaper();
    });
    // Join the channel once the event loop runs, when the owner has had the chance to name it.
    if (QCoreApplication::instance() != nullptr)
        QMetaObject::invokeMethod(
            this, [this] { listen(); }, Qt::QueuedConnection);
}

TSendData::~TSendData() {
    stopListening();
    incoming_.clear();  // waiting senders see the connection close and go on
}

// The name becomes a single folder name, hence the length limit and the ban on "/". The explicit
// length 2 makes the zero byte part of the search set, and refusing a leading dot also rules out
// "." and "..".
bool TSendData::isValidUniqueName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name.front() != '.' &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool TSendData::setUniqueName(std::string name) {
    if (!isValidUniqueName(name)) return false;
    if (name == uniqueName_) return true;
    // Moves to the new channel only if the old one had been joined. True means the name was
    // accepted, not that the new listen() succeeded.
    const bool wasListening = listening();
    stopListening();
    uniqueName_ = std::move(name);
    if (wasListening) listen();
    return true;
}

void TSendData::setStr(std::string_view text) {
    sendMemory_.assign(text.begin(), text.end());
    // The closing zero travels with the text and counts towards the size limit; Str() on the other
    // side stops at it.
    sendMemory_.push_back(0);
}

std::string TSendData::Str() const {
    const auto end = std::find(receiveMemory_.begin(), receiveMemory_.end(), std::uint8_t{0});
    return std::string(receiveMemory_.begin(), end);
}

bool TSendData::listen() {
    // Makes repeated calls harmless, which SendData relies on when it calls this before each
    // message.
    if (listener_.valid()) return true;
    fs::path runtime;
    if (!EnsureUserRuntimeFolder(runtime, error_)) return false;
    const fs::path channel = runtime / uniqueName_;
    if (!EnsurePrivateFolder(channel, error_)) return false;
    const fs::path path = channel / NewMemberName();
    listener_ = ListenLocal(path, error_);
    if (!listener_.valid()) return false;
    // Recorded only once the socket exists, so stopListening removes no path that was not ours.
    socketPath_ = path;
    listenNotifier_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
    connect(listenNotifier_.data(), &QSocketNotifier::activated, this, [this] { acceptIncoming(); });
    return true;
}

// Goes from the outside in: stop watching, remove the name so that new senders no longer find it,
// then close the socket. Calling it when not listening does nothing harmful.
void TSendData::stopListening() {
    Dispose(listenNotifier_);
    if (listener_.valid()) {
        ::unlink(socketPath_.c_str());
        listener_.Reset();
    }
    socketPath_.clear();
}

std::vector<fs::path> TSendData::channelSockets() const {
    std::vector<fs::path> sockets;
    const fs::path runtime = UserRuntimeFolder();
    std::error_code ec;
    for (fs::directory_iterator dir(runtime, ec), end; !ec && dir != end; dir.increment(ec)) {
        // Folders whose names differ only in the case of ASCII letters belong to the same channel,
        // so more than one folder may contribute sockets.
        if (!EqualsIgnoringCase(dir->path().filename().native(), uniqueName_) || !IsOwnRealDirectory(dir->path()))
            continue;
        std::error_code inner;
        for (fs::directory_iterator entry(dir->path(), inner), last; !inner && entry != last; entry.increment(inner))
            if (IsMemberSocketName(entry->path().filename().native()) && IsSocketFile(entry->path()))
                sockets.push_back(entry->path());
    }
    // Gives senders a fixed order, as directory order is arbitrary.
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

bool TSendData::SendData() {
    listen();  // best effort: without our own socket we still reach the others
    // Reset before the first possible failure, so a refused message does not leave the counts of
    // the previous one.
    lastDelivery_ = {};
    if (sendMemory_.size() > kMaxMessageSize) {
        error_ = "message too long";
        return false;
    }
    // A handler that runs while we wait may set up and send a message of its own: work from a copy.
    const std::uint32_t kind = dataKind_;
    const std::vector<std::uint8_t> bytes = sendMemory_;
    std::vector<std::uint8_t> frame;
    frame.reserve(kHeaderSize + bytes.size());
    PutLe32(frame, kind);
    PutLe32(frame, static_cast<std::uint32_t>(bytes.size()));
    frame.insert(frame.end(), bytes.begin(), bytes.end());

    // Counted locally and stored at the end, because a handler that sends a message of its own
    // overwrites lastDelivery_ meanwhile.
    TDeliveryCount count;
    for (const fs::path& path : channelSockets()) {
        if (listening() && path == socketPath_) {
            // Our own socket counts as a member, so a send can succeed with no peer present.
            ++count.reached;
            deliver(kind, bytes);  // our own handler, directly
            ++count.answered;
            continue;
        }
        UniqueFd fd;
        const TConnectOutcome outcome = ConnectLocal(path, fd);
        if (outcome == TConnectOutcome::coRefused) {
            // Left behind by a member that ended without cleaning up.
            if (IsSocketFile(path)) ::unlink(path.c_str());
            continue;
        }
        // Members that cannot be connected to or belong to another user are passed over and not
        // counted.
        if (outcome != TConnectOutcome::coConnected || !PeerIsSameUser(fd.get())) continue;
        ++count.reached;
        if (Exchange(fd.get(), frame)) ++count.answered;
    }
    lastDelivery_ = count;
    // Reaching one member is enough for success, even if it did not answer; lastDelivery_ tells
    // the two apart.
    return count.reached > 0;
}

// Sends the frame and then waits for the answer, in one loop with one deadline for both. Incoming
// connections are served in the same loop: two members sending to each other would otherwise each
// wait for an answer the other cannot give.
bool TSendData::Exchange(int fd, const std::vector<std::uint8_t>& frame) {
    const Clock::time_point deadline = Clock::now() + peerTimeout_;
    std::size_t sent = 0;
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    for (;;) {
        if (Clock::now() >= deadline) return false;
        fds.clear();
        ids.clear();
        // Slot 0 is the peer, slot 1 our listener if there is one, and the incoming connections
        // follow in the order of `ids`. The list is rebuilt each round because serving can add or
        // remove connections.
        fds.push_back({fd, static_cast<short>(sent < frame.size() ? POLLOUT : POLLIN), 0});
        const bool listening = listener_.valid();
        if (listening) fds.push_back({listener_.get(), POLLIN, 0});
        for (const auto& [id, in] : incoming_) {
            fds.push_back({in.fd.get(), POLLIN, 0});
            ids.push_back(id);
        }
        // Also wakes for the earliest incoming deadline, so a stalled sender is dropped on time.
        const int rc = ::poll(fds.data(), fds.size(), MsUntil(std::min(deadline, earliestIncomingDeadline())));
        if (rc < 0 && errno != EINTR) return false;

        if (rc > 0 && fds[0].revents != 0) {
            if (sent < frame.size()) {
                const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
                // A partial write is normal; the next round goes on from `sent`.
                if (n > 0) sent += static_cast<std::size_t>(n);
                else if (errno != EAGAIN && errno != EINTR) return false;
            } else {
                std::uint8_t answer = 0;
                const ssize_t n = ::recv(fd, &answer, 1, 0);
                // Any other byte counts as not answered, as does a connection closed without one.
                if (n == 1) return answer == kAcknowledge;
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
            }
        }
        // Serve whoever writes to us meanwhile: the receiver's handler may be sending to us.
        if (rc > 0) {
            // Uses the `listening` value from when the list was built: a handler may have closed
            // the listener since, but the slots have not moved.
            const std::size_t first = listening ? 2 : 1;
            if (listening && fds[1].revents != 0) acceptIncoming();
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (fds[first + i].revents != 0) serveIncoming(ids[i]);
        }
        // The timer cannot fire while this loop holds up the event loop, so expiry is checked here
        // as well.
        dropExpiredIncoming();
    }
}

// Stores the message before calling the handler, which reads it back through this object. Without
// a handler the message is still stored and the sender still answered. The kind overwrites the one
// set for sending.
void TSendData::deliver(std::uint32_t kind, std::vector<std::uint8_t> bytes) {
    receiveMemory_ = std::move(bytes);
    dataKind_ = kind;
    if (!onMessage_) return;
    const TMessageHandler handler = onMessage_;  // the handler may replace or detach itself
    try {
        handler(*this);
    } catch (...) {
        // A failing handler must not take the messaging down; the sender is answered as usual.
    }
}

void TSendData::acceptIncoming() {
    // One notification may stand for several waiting connections, so accept until none is left.
    while (listener_.valid()) {
        UniqueFd fd = AcceptLocal(listener_.get());
        if (!fd.valid()) break;
        if (!PeerIsSameUser(fd.get()) || incoming_.size() >= kMaxIncoming) continue;  // closed unanswered
        const std::uint64_t id = nextIncomingId_++;
        TIncoming& in = incoming_[id];
        in.fd = std::move(fd);
        // Covers the whole message and is not extended as bytes arrive, so a sender trickling data
        // cannot hold its place for long.
        in.deadline = Clock::now() + peerTimeout_;
        in.notifier = new QSocketNotifier(in.fd.get(), QSocketNotifier::Read, this);
        // Captures the id rather than a reference, since the entry may be gone when the signal
        // arrives; serveIncoming ignores unknown ids.
        connect(in.notifier.data(), &QSocketNotifier::activated, this, [this, id] { serveIncoming(id); });
    }
    scheduleReaper();
}

void TSendData::serveIncoming(std::uint64_t id) {
    const auto it = incoming_.find(id);
    if (it == incoming_.end()) return;
    TIncoming& in = it->second;
    for (;;) {
        // Bytes still missing from the header: 3 received leaves 5, and 8 or more leaves 0.
        std::size_t wanted = kHeaderSize - std::min(kHeaderSize, in.data.size());
        if (wanted == 0) {
            const std::uint32_t size = GetLe32(in.data.data() + 4);
            // Checked as soon as the header is complete, before any of the body is stored, so an
            // announced size cannot make the buffer grow past the limit.
            if (size > kMaxMessageSize) {
                dropIncoming(id);
                return;
            }
            // With 8 bytes received and a size of 10 this asks for 10 more. Reads never go past
            // the current message, so the subtraction cannot fall below zero, and an empty body
            // finishes at once.
            wanted = kHeaderSize + size - in.data.size();
            if (wanted == 0) break;
        }
        std::uint8_t buffer[4096];
        const ssize_t n = ::recv(in.fd.get(), buffer, std::min(wanted, sizeof(buffer)), 0);
        if (n > 0) {
            in.data.insert(in.data.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the rest later
        dropIncoming(id);                      // closed or failed before the message was complete
        return;
    }
    const std::uint32_t kind = GetLe32(in.data.data());
    std::vector<std::uint8_t> bytes(in.data.begin() + kHeaderSize, in.data.end());
    // The descriptor and the body are taken out and the entry dropped before the handler runs,
    // because a handler that sends can re-enter this class and change incoming_. `in` and `it`
    // must not be used after this. The descriptor stays open here for the answer.
    UniqueFd fd = std::move(in.fd);
    dropIncoming(id);
    deliver(kind, std::move(bytes));
    const std::uint8_t answer = kAcknowledge;
    ::send(fd.get(), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);  // a sender that gave up is no concern
}

void TSendData::dropIncoming(std::uint64_t id) {
    const auto it = incoming_.find(id);
    if (it == incoming_.end()) return;
    // Must precede the erase, which destroys the entry and closes a descriptor it still owns.
    Dispose(it->second.notifier);
    incoming_.erase(it);
}

TSendData::Clock::time_point TSendData::earliestIncomingDeadline() const {
    // With no connections this stays at the maximum, which leaves Exchange with only its own
    // deadline.
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& entry : incoming_) earliest = std::min(earliest, entry.second.deadline);
    return earliest;
}

void TSendData::dropExpiredIncoming() {
    const Clock::time_point now = Clock::now();
    // Collected first, because dropIncoming erases from the map being walked.
    std::vector<std::uint64_t> expired;
    for (const auto& [id, in] : incoming_)
        if (in.deadline <= now) expired.push_back(id);
    for (const std::uint64_t id : expired) dropIncoming(id);
}

void TSendData::scheduleReaper() {
    if (incoming_.empty()) {
        reaper_.stop();
        return;
    }
    // The extra millisecond puts the timer past the deadline, so the entry counts as expired when
    // it fires. A wait cut to a minute fires early, drops nothing and is scheduled again.
    reaper_.start(MsUntil(earliestIncomingDeadline()) + 1);
}

}  // namespace korven
