/*
 * Serves the text commands over a Unix stream socket from one background thread. The constructor
 * does all the setup before it starts that thread, so setup failures reach the caller as
 * exceptions. run() then polls the wake eventfd, the listening socket and the clients, collects
 * bytes into a line per client and passes each finished line to ExecuteControlCommand. Commands
 * therefore run on this thread against a bus held by reference, which must outlive the socket
 * object.
 */
#include "ControlSocket.h"

#include "ControlCommands.h"

#include <array>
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

// Reads errno at the moment of the call, so callers restore the value they saved before any
// cleanup.
[[noreturn]] void Fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Asks the kernel for the peer's credentials; a failed query counts as a different user.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

// Repeats because send may take only part of the text. MSG_NOSIGNAL turns a vanished peer into an
// error return instead of a SIGPIPE that could end the process; the rest of the reply is then
// dropped.
void SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

struct ControlSocket::Client {
    int fd;
    std::string line;
};

ControlSocket::ControlSocket(VirtualBus& bus, std::filesystem::path path, std::function<void()> onQuit)
    : bus_(bus), path_(std::move(path)), onQuit_(std::move(onQuit)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string p = path_.string();
    // The >= keeps one byte for the terminating NUL that the memcpy below also copies.
    if (p.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        Fail("control socket " + p);
    }
    std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) Fail("control socket");
    ::unlink(p.c_str());
    // The mode is set between bind and listen, so no peer can connect before the file has it.
    if (::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(p.c_str(), 0600) != 0 || ::listen(listen_, 4) != 0) {
        const int e = errno;
        ::close(listen_);
        errno = e;
        Fail("control socket " + p);
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const int e = errno;
        ::close(listen_);
        ::unlink(p.c_str());
        errno = e;
        Fail("control socket");
    }
    // Started last, because run() reads listen_ and wake_ without a lock.
    thread_ = std::thread([this] { run(); });
}

ControlSocket::~ControlSocket() {
    const std::uint64_t one = 1;
    // poll waits without a timeout, so this write is what ends run(). The join must come before
    // the closes, while the thread may still use the descriptors.
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(listen_);
    ::close(wake_);
    ::unlink(path_.c_str());
}

void ControlSocket::run() {
    std::vector<Client> clients;
    while (true) {
        std::vector<pollfd> fds{{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) break;
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (!SameUser(fd) || clients.size() >= kMaxClients) {
                    if (clients.size() >= kMaxClients) SendAll(fd, "error: too many clients\n");
                    ::close(fd);
                } else {
                    clients.push_back({fd, {}});
                }
            }
        }
        std::vector<int> finished;
        // Entry i belongs to clients[i - 2]. A client accepted in this pass sits at the end of
        // clients and has no entry yet, and removals wait until after the loop, so the indexes
        // stay aligned.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Client& c = clients[i - 2];
            std::array<char, 1024> buffer{};
            const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                finished.push_back(c.fd);
                continue;
            }
            bool close = false;
            // One recv may hold several lines or part of one: "list\nhe" runs list and keeps "he"
            // for the next pass. Once close is set, the remaining bytes are discarded.
            for (ssize_t k = 0; k < n && !close; ++k) {
                const char ch = buffer[static_cast<std::size_t>(k)];
                if (ch != '\n') {
                    c.line.push_back(ch);
                    if (c.line.size() > kMaxLine) {
                        SendAll(c.fd, "error: line too long\n");
                        close = true;
                    }
                    continue;
                }
                const CommandResult result = ExecuteControlCommand(bus_, c.line);
                c.line.clear();
                SendAll(c.fd, result.reply);
                if (result.quit) {
                    close = true;
                    // Runs after the reply is sent. The callback must not destroy this object,
                    // since the destructor joins the very thread it runs on.
                    if (onQuit_) onQuit_();
                }
            }
            if (close) finished.push_back(c.fd);
        }
        for (int fd : finished) {
            ::close(fd);
            std::erase_if(clients, [fd](const Client& c) { return c.fd == fd; });
        }
    }
    for (const Client& c : clients) ::close(c.fd);
}

}  // namespace korven::vbus
