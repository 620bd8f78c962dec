/*
 * Serialises writers of one file in two stages: first a mutex shared within the process, then an
 * flock on the side file. The constructor takes them in that order and returns only when both are
 * held; the destructor lets go in reverse. A thread must not lock a path it already holds, since
 * std::mutex is not recursive.
 */
#include "PathWriteLock.h"

#include "IniErrors.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <system_error>

namespace korven {
namespace {

// One mutex per path, shared by every writer of the process while any of them holds it.
std::shared_ptr<std::mutex> MutexFor(const std::filesystem::path& path) {
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> registry;
    const std::lock_guard<std::mutex> guard(registryMutex);
    // Drops entries whose last holder is gone, so old paths do not pile up in the map.
    for (auto it = registry.begin(); it != registry.end();) {
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    }
    std::weak_ptr<std::mutex>& slot = registry[path.string()];
    auto mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

// Lets different spellings share one mutex: "a/../b.ini" and "b.ini" give the same key.
std::filesystem::path RegistryKey(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

}  // namespace

std::filesystem::path TPathWriteLock::lockFileOf(const std::filesystem::path& path) {
    std::filesystem::path lock = path;
    lock += ".lock";
    return lock;
}

TPathWriteLock::TPathWriteLock(const std::filesystem::path& path)
    : mutex_(MutexFor(RegistryKey(path))), held_(*mutex_) {
    const std::filesystem::path lockPath = lockFileOf(path);
    lockFd_ = UniqueFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!lockFd_.valid()) {
        throw TIniWriteError("cannot open the lock file " + lockPath.string() + ": " + std::strerror(errno));
    }
    // A signal may interrupt the wait, so EINTR tries again. If this throws, the members already
    // built release the descriptor and the mutex.
    while (::flock(lockFd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw TIniWriteError("cannot lock " + lockPath.string() + ": " + std::strerror(errno));
        }
    }
}

TPathWriteLock::~TPathWriteLock() {
    // Closing the descriptor releases the flock; the mutex is released after it.
    lockFd_.Reset();
}

}  // namespace korven
