/*
 * Lets one instance per user and executable path run, decided by a file lock. start() either takes
 * the lock and publishes a socket, or finds the lock held and asks the holder to come forward by
 * sending "raise" and waiting for "ok". In the holder, socket notifiers lead from acceptRequests()
 * to serveRequest(), which needs a running Qt event loop. Open requests live in requests_ under an
 * id, and one timer drops those past their deadline.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LocalSocket.h"
#include "RuntimeFolder.h"

namespace korven {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kRaiseRequest = "raise\n";
constexpr std::string_view kRaiseAnswer = "ok\n";
constexpr std::size_t kMaxPendingRequests = 8;
constexpr std::chrono::milliseconds kRetryPause{50};

fs::path RunningExecutable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

// Resolving links gives a program started through a symbolic link the same identity as one started
// directly. If that fails, for instance because the file is gone, the absolute path is used with
// its dots folded.
fs::path CanonicalOrAbsolute(const fs::path& p) {
    std::error_code ec;
    fs::path canonical = fs::canonical(p, ec);
    if (!ec) return canonical;
    canonical = fs::absolute(p, ec);
    return ec ? p.lexically_normal() : canonical.lexically_normal();
}

int RemainingMs(Clock::time_point deadline) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with 0. The lower clamp matters
    // because poll takes a negative time-out as waiting forever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        // A hang-up or socket error also counts as ready; the send or recv that follows then
        // reports it.
        if (rc > 0) return true;
        if (rc == 0 || errno != EINTR) return false;
    }
}

void Dispose(QPointer<QSocketNotifier>& notifier) {
    // The notifier may be the sender of the signal being handled: let the event loop delete it.
    if (notifier) {
        // Silenced at once, since its descriptor may be closed before the event loop gets round to
        // the deletion.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    notifier.clear();
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(RunningExecutable(), parent) {}

SingleInstance::SingleInstance(const fs::path& executable, QObject* parent)
    : QObject(parent), executable_(executable), identity_(identityOf(executable)) {
    reaper_.setSingleShot(true);
    connect(&reaper_, &QTimer::timeout, this, [this] {
        dropExpiredRequests();
        scheduleReaper();
    });
}

SingleInstance::~SingleInstance() {
    requests_.clear();
    // Our socket file is ours only while we hold the lock; remove it before letting the lock go.
    if (ownsSocket_) ::unlink(socketPath_.c_str());
    listener_.Reset();
    lock_.Reset();
}

std::string SingleInstance::identityOf(const fs::path& executable) {
    const std::string path = CanonicalOrAbsolute(executable).native();
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(path.data(), static_cast<qsizetype>(path.size())), QCryptographicHash::Sha256);
    // A digest cut to 32 hex digits keeps the names short however long the path is: the socket
    // name has 44 characters, so under "/run/user/1000/" its temporary name takes 65 of the bytes
    // a socket address allows.
    return digest.toHex().left(32).toStdString();
}

bool SingleInstance::resolvePaths() {
    fs::path runtime;
    if (!EnsureUserRuntimeFolder(runtime, error_)) return false;
    lockPath_ = runtime / ("korven-" + identity_ + ".lock");
    socketPath_ = runtime / ("korven-" + identity_ + ".sock");
    return true;
}

SingleInstance::TStartResult SingleInstance::start() {
    // A repeated call while the lock is held changes nothing.
    if (lock_.valid()) return TStartResult::srFirst;
    if (executable_.empty()) {
        error_ = "the executable's path is unknown";
        return TStartResult::srUnguarded;
    }
    if (!resolvePaths()) return TStartResult::srUnguarded;

    // The file is left on disk when the program ends, because only the lock on it counts. Deleting
    // it could let two starts lock different files of the same name.
    UniqueFd lock(::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st {};
    // Checked on the open descriptor, so the file examined is the file that gets locked.
    if (!lock.valid() || ::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error_ = "cannot use the lock file " + lockPath_.string();
        return TStartResult::srUnguarded;
    }
    int rc = 0;
    do {
        rc = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Another open descriptor holds the lock, which means an instance is running.
        if (errno == EWOULDBLOCK) return askRunningInstance();
        error_ = "cannot lock " + lockPath_.string() + ": " + std::strerror(errno);
        return TStartResult::srUnguarded;
    }
    // Kept in the member from here on; the guard lasts as long as this descriptor stays open.
    lock_ = std::move(lock);

    // We hold the lock: any socket file left at our name belongs to an instance that has ended, and
    // publishing ours replaces it.
    listener_ = ListenLocal(socketPath_, error_);
    if (!listener_.valid()) return TStartResult::srFirst;  // guarded, but later starts cannot raise us
    ownsSocket_ = true;
    listenNotifier_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
    connect(listenNotifier_.data(), &QSocketNotifier::activated, this, [this] { acceptRequests(); });
    return TStartResult::srFirst;
}

SingleInstance::TStartResult SingleInstance::askRunningInstance() {
    // The lock is held, so an instance runs. It may not be listening yet (it takes the lock first):
    // try again for a while. Whatever happens, this start ends.
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    UniqueFd fd;
    for (;;) {
        const TConnectOutcome outcome = ConnectLocal(socketPath_, fd);
        if (outcome == TConnectOutcome::coConnected) break;
        // Only a missing or refusing socket can be cured by waiting for the instance to start
        // listening. The loop also ends when another 50 ms pause would reach the deadline, which
        // connecting, sending and receiving share.
        if ((outcome != TConnectOutcome::coMissing && outcome != TConnectOutcome::coRefused) ||
            Clock::now() + kRetryPause >= deadline) {
            error_ = "the running instance does not answer";
            return TStartResult::srAlreadyRunning;
        }
        ::poll(nullptr, 0, static_cast<int>(kRetryPause.count()));
    }
    if (!PeerIsSameUser(fd.get())) {
        error_ = "the instance socket belongs to another user";
        return TStartResult::srAlreadyRunning;
    }
    std::size_t sent = 0;
    // Handles partial sends. Leaving early keeps sent short, so the receive loop is skipped and
    // the missing answer is reported below.
    while (sent < kRaiseRequest.size()) {
        if (!WaitFor(fd.get(), POLLOUT, deadline)) break;
        const ssize_t n = ::send(fd.get(), kRaiseRequest.data() + sent, kRaiseRequest.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    while (sent == kRaiseRequest.size() && answer.size() < kRaiseAnswer.size()) {
        if (!WaitFor(fd.get(), POLLIN, deadline)) break;
        char buffer[8];
        // Asks for no more than the bytes still missing, so the answer cannot grow past the
        // expected length.
        const ssize_t n = ::recv(fd.get(), buffer, std::min(sizeof(buffer), kRaiseAnswer.size() - answer.size()), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
    }
    // The result stays srAlreadyRunning even without a confirmation, because the held lock already
    // proves that an instance exists.
    if (answer != kRaiseAnswer) error_ = "the running instance did not confirm the request";
    return TStartResult::srAlreadyRunning;
}

void SingleInstance::acceptRequests() {
    for (;;) {
        UniqueFd fd = AcceptLocal(listener_.get());
        if (!fd.valid()) break;
        // Connections from other users, and those beyond eight open requests, are still taken off
        // the queue and then let go, so they do not keep the notifier firing.
        if (!PeerIsSameUser(fd.get()) || requests_.size() >= kMaxPendingRequests) continue;
        const std::uint64_t id = nextRequestId_++;
        TRequest& request = requests_[id];
        request.fd = std::move(fd);
        request.deadline = Clock::now() + kAnswerTimeout;
        request.notifier = new QSocketNotifier(request.fd.get(), QSocketNotifier::Read, this);
        // The lambda carries the id and not a reference, so a late signal for a dropped request
        // finds nothing in requests_ and returns.
        connect(request.notifier.data(), &QSocketNotifier::activated, this, [this, id] { serveRequest(id); });
        // The text may have arrived already, so it is tried at once. This call can erase the
        // entry, after which the reference above is dangling.
        serveRequest(id);
    }
    scheduleReaper();
}

void SingleInstance::serveRequest(std::uint64_t id) {
    const auto it = requests_.find(id);
    if (it == requests_.end()) return;
    TRequest& request = it->second;
    for (;;) {
        char buffer[16];
        // At least 1 whenever recv is called, since the loop is left at full length; a zero-length
        // read would look like a closed connection. If "rai" arrives first, 3 more bytes are
        // wanted, and the next signal continues with "se" and the line end.
        const std::size_t wanted = kRaiseRequest.size() - request.received.size();
        const ssize_t n = ::recv(request.fd.get(), buffer, std::min(sizeof(buffer), wanted), 0);
        if (n > 0) {
            request.received.append(buffer, static_cast<std::size_t>(n));
            if (request.received.size() == kRaiseRequest.size()) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // Only a prefix of the request so far: wait for the rest unless it already went astray.
            if (kRaiseRequest.substr(0, request.received.size()) != request.received) dropRequest(id);
            return;
        }
        dropRequest(id);  // closed early or failed
        return;
    }
    // The answer goes out before dropRequest() ends the connection. MSG_NOSIGNAL turns a peer that
    // has left into an error instead of a SIGPIPE, and MSG_DONTWAIT keeps the event loop from
    // blocking.
    if (request.received == kRaiseRequest) {
        ::send(request.fd.get(), kRaiseAnswer.data(), kRaiseAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // Dropped before the signal, so the connected slots run with this request gone from
        // requests_.
        dropRequest(id);
        emit raiseRequested();
        return;
    }
    // Right length but wrong text: closed without an answer, which the sender sees as not
    // confirmed.
    dropRequest(id);
}

void SingleInstance::dropRequest(std::uint64_t id) {
    const auto it = requests_.find(id);
    // Dropping an id twice is harmless.
    if (it == requests_.end()) return;
    // The notifier is shut off before the erase destroys the descriptor it watches.
    Dispose(it->second.notifier);
    requests_.erase(it);
}

void SingleInstance::dropExpiredRequests() {
    const Clock::time_point now = Clock::now();
    // Collected first, because dropRequest() erases from the map this loop walks through.
    std::vector<std::uint64_t> expired;
    for (const auto& [id, request] : requests_)
        if (request.deadline <= now) expired.push_back(id);
    for (const std::uint64_t id : expired) dropRequest(id);
}

void SingleInstance::scheduleReaper() {
    if (requests_.empty()) {
        reaper_.stop();
        return;
    }
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& entry : requests_) earliest = std::min(earliest, entry.second.deadline);
    // The extra millisecond puts the time-out past the deadline, so the request is found expired:
    // 12.3 ms left become 13, then 14. For a wait cut to the 60 second cap, the timer fires early,
    // drops nothing and is set again.
    reaper_.start(RemainingMs(earliest) + 1);
}

}  // namespace korven
