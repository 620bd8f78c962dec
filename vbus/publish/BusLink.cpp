/*
 * Publishes a bus name as a symbolic link guarded by a lock file. Publish() takes the lock before
 * it touches the link, and the returned object owns the lock descriptor until remove() or its
 * destructor closes it.
 */
#include "BusLink.h"

#include "common/VirtualBusDirectory.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace korven::vbus {

namespace fs = std::filesystem;

std::unique_ptr<BusLink> BusLink::Publish(const fs::path& folder, const std::string& name, const fs::path& target,
                                          std::string& error) {
    const fs::path lockPath = VirtualBusLockFile(folder / name);
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        error = "cannot create " + lockPath.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!LockVirtualBusName(lock)) {
        ::close(lock);
        error = "a virtual bus named \"" + name + "\" is already running";
        return nullptr;
    }
    const fs::path link = folder / name;
    std::error_code ec;
    // A symbolic link counts as a leftover even if its target is gone; anything else under this
    // name is left alone.
    if (!fs::is_symlink(link, ec) && fs::exists(link, ec)) {
        ::close(lock);
        error = link.string() + " exists and is not a bus link";
        return nullptr;
    }
    // Make the link under a temporary name and move it into place: the name never points nowhere.
    const fs::path temporary = folder / ("." + name + ".tmp");
    // symlink() fails if the name exists, so a leftover temporary goes first.
    fs::remove(temporary, ec);
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0) {
        // The message is built before the cleanup, which could change errno.
        error = "cannot create " + link.string() + ": " + std::strerror(errno);
        fs::remove(temporary, ec);
        ::close(lock);
        return nullptr;
    }
    return std::unique_ptr<BusLink>(new BusLink(link, target, lock));
}

BusLink::~BusLink() { remove(); }

void BusLink::remove() {
    if (lock_ < 0) return;
    std::error_code ec;
    const fs::path current = fs::read_symlink(link_, ec);
    // The link goes before the lock is released, so a successor's link is not at risk.
    if (!ec && current == target_) fs::remove(link_, ec);
    ::close(lock_);
    lock_ = -1;
}

}  // namespace korven::vbus
