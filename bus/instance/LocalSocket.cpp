/*
 * Creates, connects and accepts non-blocking Unix stream sockets and identifies their peers. A
 * listener is bound under a temporary name, restricted, set listening and only then renamed to its
 * public name; the client side turns the errno of a failed connect into an outcome the caller can
 * act on. Descriptors travel in UniqueFd, so the early returns need no closing code.
 */
#include "LocalSocket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace korven {
namespace fs = std::filesystem;

namespace {

bool FillAddress(const fs::path& path, sockaddr_un& addr) {
    const std::string& text = path.native();
    // A text as long as sun_path is refused too, which leaves room for the terminator that the
    // zeroed structure supplies.
    if (text.empty() || text.size() >= sizeof(addr.sun_path)) return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, text.data(), text.size());
    return true;
}

const sockaddr* AsSockaddr(const sockaddr_un& addr) {
    // The socket calls take the generic address type; sockaddr_un is one of its layouts.
    return static_cast<const sockaddr*>(static_cast<const void*>(&addr));
}

}  // namespace

bool FitsSocketAddress(const fs::path& path) {
    sockaddr_un addr{};
    return FillAddress(path, addr);
}

UniqueFd ListenLocal(const fs::path& path, std::string& error) {
    // For "/run/x/a.sock" this is "/run/x/.a.sock.bind". Staying in the same folder keeps the
    // rename within one file system, where it is atomic. The name is six bytes longer than the
    // path, and it is this longer one that must fit the address: with a limit of 107 bytes the
    // path may have 101.
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".bind");
    sockaddr_un addr{};
    if (!FillAddress(temporary, addr)) {
        error = "socket path too long: " + path.string();
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = std::string("cannot create a socket: ") + std::strerror(errno);
        return {};
    }
    ::unlink(temporary.c_str());
    if (::bind(fd.get(), AsSockaddr(addr), sizeof(addr)) != 0) {
        error = "cannot bind " + temporary.string() + ": " + std::strerror(errno);
        return {};
    }
    // The order matters: the mode is narrowed and the socket listens before the rename makes it
    // visible under the public name.
    if (::chmod(temporary.c_str(), 0600) != 0 || ::listen(fd.get(), 16) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot publish " + path.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return {};
    }
    return fd;
}

TConnectOutcome ConnectLocal(const fs::path& path, UniqueFd& out) {
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) return TConnectOutcome::coFailed;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return TConnectOutcome::coFailed;
    int rc = 0;
    do {
        rc = ::connect(fd.get(), AsSockaddr(addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        out = std::move(fd);
        return TConnectOutcome::coConnected;
    }
    // Refused and missing are kept apart from other failures because a caller may retry them while
    // a listener is still starting.
    switch (errno) {
    case ECONNREFUSED:
        return TConnectOutcome::coRefused;
    case ENOENT:
        return TConnectOutcome::coMissing;
    case EAGAIN:
        return TConnectOutcome::coBusy;
    default:
        return TConnectOutcome::coFailed;
    }
}

// Invalid also stands for a real accept error, so callers that drain the queue simply stop at it.
UniqueFd AcceptLocal(int listenFd) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return UniqueFd(fd);
        // A connection that was reset before we took it is simply gone; look for the next one.
        if (errno != EINTR && errno != ECONNABORTED) return {};
    }
}

std::optional<uid_t> PeerUid(int fd) {
    // The kernel recorded these credentials when the connection was set up, so the peer cannot
    // alter them by what it sends.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return std::nullopt;
    return cred.uid;
}

bool PeerIsSameUser(int fd) {
    const std::optional<uid_t> uid = PeerUid(fd);
    // A peer whose user id cannot be read counts as a different user.
    return uid.has_value() && *uid == ::geteuid();
}

bool IsSocketFile(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace korven
