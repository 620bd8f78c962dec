/*
 * Joins each accepted client to a new connection to the server port and holds the bytes of both
 * directions back for a fixed delay. One thread does all of it in run(): it queues each chunk it
 * reads with the time it falls due and sends it from the front of the queue once that time has
 * come. The constructor starts the thread only when the listener and the stop pipe are ready;
 * after a failure there is no thread and the port stays 0. The destructor ends run() through the
 * pipe.
 */
#include "DelayingRelay.h"
#include "Loopback.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace korven::testsupport {

namespace {

using Clock = std::chrono::steady_clock;


// As a network passes bytes on: each piece sent at once, each one acknowledged at once.
void LikeANetwork(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// The delay is the same for each piece, so a queue is in order of due time and only its front
// needs checking.
struct Piece {
    Clock::time_point due;
    std::vector<char> bytes;
};

// One direction of a connection: what came from `from` and waits to go to `to`.
struct Direction {
    int from;
    int to;
    std::deque<Piece> waiting;
};

}  // namespace

DelayingRelay::DelayingRelay(std::uint16_t serverPort, std::chrono::milliseconds delay)
    : serverPort_(serverPort), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t size = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

DelayingRelay::~DelayingRelay() {
    // Both polls in run() watch this pipe and may wait without limit, so the byte has to be
    // written before the join. The descriptors are closed after it, since run() uses them until it
    // returns.
    if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (const int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0) ::close(fd);
}

void DelayingRelay::run() {
    for (;;) {
        pollfd wait[2] = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(wait, 2, -1) < 0) continue;
        if (wait[0].revents != 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = Loopback(serverPort_);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        LikeANetwork(client);
        LikeANetwork(server);
        // The order matters: ways[i] reads from the descriptor polled as p[i + 1].
        Direction ways[2] = {{client, server, {}}, {server, client, {}}};
        bool open = true;
        while (open) {
            // Wake for new bytes, the stop, or the next piece that is due.
            auto next = Clock::time_point::max();
            for (const Direction& d : ways)
                if (!d.waiting.empty()) next = std::min(next, d.waiting.front().due);
            // Rounded up, so 3.2 ms left waits 4 ms; rounding down would wake early and spin with
            // a zero timeout until the piece is due. A piece already due gives 0, empty queues
            // give -1.
            const int timeout =
                next == Clock::time_point::max()
                    ? -1
                    : static_cast<int>(std::max<long long>(
                          0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
            pollfd p[3] = {{stop_[0], POLLIN, 0}, {client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 3, timeout) < 0) continue;
            if (p[0].revents != 0) {
                ::close(client);
                ::close(server);
                return;
            }
            for (int i = 0; i < 2; ++i) {
                if (p[i + 1].revents == 0) continue;
                std::vector<char> bytes(4096);
                const ssize_t n = ::read(ways[i].from, bytes.data(), bytes.size());
                if (n <= 0) {
                    open = false;
                    break;
                }
                bytes.resize(static_cast<std::size_t>(n));
                // Linux does not keep quick acknowledgement on for good, so it is asked for again
                // after each read.
                LikeANetwork(ways[i].from);
                // Pieces read at 0 and 10 ms with a delay of 50 leave at 50 and 60: the stream is
                // shifted, not slowed.
                ways[i].waiting.push_back({Clock::now() + delay_, std::move(bytes)});
            }
            for (Direction& d : ways)
                while (!d.waiting.empty() && d.waiting.front().due <= Clock::now()) {
                    const std::vector<char>& b = d.waiting.front().bytes;
                    // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE and could
                    // end the whole test process. A short send ends the connection as an error
                    // does.
                    if (::send(d.to, b.data(), b.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(b.size())) open = false;
                    d.waiting.pop_front();
                }
        }
        ::close(client);
        ::close(server);
    }
}

}  // namespace korven::testsupport
