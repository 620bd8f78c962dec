/*
 * Serves control commands on a Unix socket from one background thread. The constructor binds the
 * socket and starts the thread; run() then polls a wake-up descriptor, the listening socket and
 * the clients, gathers bytes into lines, hands each line to ExecuteControlCommand and queues the
 * answer until the client takes it. The client list belongs to that thread alone, so it needs no
 * lock. The destructor signals the wake-up descriptor and joins the thread before it closes
 * anything the thread uses.
 */
#include "ControlSocket.h"

#include "ControlCommands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korven::vbus {

namespace {

// Reads errno, so it must follow the failed call directly; callers that clean up first save errno
// and put it back.
[[noreturn]] void Fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// The kernel supplies the peer's user ID, so the client cannot state it itself. Only the exact
// effective user passes: root is turned away when the bus runs as someone else, and so is a peer
// whose credentials cannot be read.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

using Clock = std::chrono::steady_clock;

// Sends what the socket takes now; false when the peer is gone.
bool SendSome(int fd, std::string& pending) {
    while (!pending.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process. MSG_DONTWAIT keeps one slow client from holding up the others.
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            pending.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer is no failure: the rest stays in `pending`, and run() polls for
        // room to send it.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

}  // namespace

struct ControlSocket::Client {
    // Not closed by a destructor: whoever removes a client from the list must close this first.
    int fd;
    // The start of a command whose newline has not arrived; one command may come in several reads.
    std::string line;
    std::string pending;  // replies the client has not taken yet
    // Set on connection and on received bytes. Sending replies does not renew it.
    Clock::time_point lastHeard;
    bool closing = false;  // ends once its pending replies are out
};

ControlSocket::ControlSocket(VirtualBus& bus, std::filesystem::path path, std::function<void()> onQuit)
    : bus_(bus), path_(std::move(path)), onQuit_(std::move(onQuit)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string p = path_.string();
    // The path needs room for its terminating zero as well, hence >= and the size() + 1 copied
    // below. No system call has failed here, so errno is set by hand.
    if (p.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        Fail("control socket " + p);
    }
    std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) Fail("control socket");
    ::unlink(p.c_str());
    // The unlink above clears a socket file left at this path, which would make bind fail. The
    // mode is set before listen, as no client can connect until then.
    if (::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(p.c_str(), 0600) != 0 || ::listen(listen_, 4) != 0) {
        const int e = errno;
        ::close(listen_);
        errno = e;
        Fail("control socket " + p);
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        // A constructor that throws gets no destructor call, so what was opened so far is undone
        // here.
        const int e = errno;
        ::close(listen_);
        ::unlink(p.c_str());
        errno = e;
        Fail("control socket");
    }
    // Started last, because run() uses both descriptors from its first pass.
    thread_ = std::thread([this] { run(); });
}

ControlSocket::~ControlSocket() {
    const std::uint64_t one = 1;
    // Makes the eventfd readable, which ends a poll that may otherwise wait without limit.
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(listen_);
    ::close(wake_);
    ::unlink(path_.c_str());
}

void ControlSocket::run() {
    std::vector<Client> clients;
    const auto drop = [&](std::size_t i) {
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    while (true) {
        const Clock::time_point now = Clock::now();
        // Clients silent too long go; the wait lasts until the next of them is due.
        int waitMs = -1;
        // Runs backwards because drop() shifts the later clients down by one; those have already
        // been looked at.
        for (std::size_t i = clients.size(); i-- > 0;) {
            const auto left = clients[i].lastHeard + kIdleTimeout - now;
            if (left <= Clock::duration::zero()) {
                drop(i);
                continue;
            }
            // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and the loop
            // would spin until the client is due.
            const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
        }
        // Client i sits at fds[i + 2]. The list must therefore keep its order and size until the
        // event loop below is done, which is why ended clients are only noted in `finished`.
        std::vector<pollfd> fds{{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
        // POLLOUT is asked for only while replies wait; an idle socket is nearly always writable
        // and would make poll return at once every time.
        for (const Client& c : clients)
            fds.push_back({c.fd, static_cast<short>((c.closing ? 0 : POLLIN) | (c.pending.empty() ? 0 : POLLOUT)), 0});
        if (::poll(fds.data(), fds.size(), waitMs) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) break;
        std::vector<int> finished;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Client& c = clients[i - 2];
            if ((fds[i].revents & (POLLERR | POLLNVAL)) != 0) {
                finished.push_back(c.fd);
                continue;
            }
            if ((fds[i].revents & POLLIN) != 0 && !c.closing) {
                std::array<char, 1024> buffer{};
                const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                // 0 means the peer has closed its sending side. A last line without its newline is
                // not run.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    finished.push_back(c.fd);
                    continue;
                }
                if (n > 0) c.lastHeard = Clock::now();
                // One read may hold several commands or part of one. Whatever follows a quit or an
                // overlong line is ignored.
                for (ssize_t k = 0; k < n && !c.closing; ++k) {
                    const char ch = buffer[static_cast<std::size_t>(k)];
                    if (ch != '\n') {
                        c.line.push_back(ch);
                        // Tested after the character is added, so a line of exactly kMaxLine
                        // characters still passes.
                        if (c.line.size() > kMaxLine) {
                            c.pending += "error: line too long\n";
                            c.closing = true;
                        }
                        continue;
                    }
                    const CommandResult result = ExecuteControlCommand(bus_, c.line);
                    c.line.clear();
                    c.pending += result.reply;
                    if (result.quit) {
                        c.closing = true;
                        // Runs on this thread, before the "ok" is sent. The callback must not
                        // destroy this ControlSocket, whose destructor joins this very thread.
                        if (onQuit_) onQuit_();
                    }
                }
            } else if ((fds[i].revents & POLLHUP) != 0 && c.pending.empty()) {
                finished.push_back(c.fd);
                continue;
            }
            // Sending comes first, so the size test counts only what the socket would not take. It
            // bounds the memory used for a client that sends commands but does not read the
            // answers.
            if (!SendSome(c.fd, c.pending) || c.pending.size() > kMaxPending || (c.closing && c.pending.empty()))
                finished.push_back(c.fd);
        }
        for (int fd : finished) {
            ::close(fd);
            std::erase_if(clients, [fd](const Client& c) { return c.fd == fd; });
        }
        // Accepting waits until the ended clients are gone: a new connection can be given a
        // descriptor number just closed, and `finished` knows clients by that number.
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0 && !SameUser(fd)) {
                ::close(fd);
            } else if (fd >= 0) {
                if (clients.size() >= kMaxClients) {
                    // The one silent longest makes room.
                    const auto oldest = std::min_element(clients.begin(), clients.end(), [](const Client& a, const Client& b) {
                        return a.lastHeard < b.lastHeard;
                    });
                    drop(static_cast<std::size_t>(oldest - clients.begin()));
                }
                // Starting the idle time now matters: a default time point would count as long
                // silent, and the next pass could drop the client at once.
                clients.push_back({fd, {}, {}, Clock::now()});
            }
        }
    }
    // listen_ and wake_ stay open here; the destructor closes them after the join.
    for (const Client& c : clients) ::close(c.fd);
}

}  // namespace korven::vbus
