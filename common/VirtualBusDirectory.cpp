/*
 * Works out the per-user folder where virtual buses publish their links, prepares it, and lists
 * the links in it. Lookup and creation share one base path, so a reader and a publisher with the
 * same environment and user agree on the folder. A link counts as live when its target exists and
 * its lock file does not prove the bus ended; the listing stores the opposite as the stale mark,
 * which the live-only lists filter on.
 */
#include "VirtualBusDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korven {
namespace fs = std::filesystem;

namespace {

// lstat does not follow a final symbolic link, so a link to a directory fails S_ISDIR even when
// its target is ours.
bool OwnDirectory(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Makes `p` exist as a private directory of ours: created with 0700 when missing; an existing one must
// be a real directory owned by us, and loses any group or other permission bits.
bool EnsurePrivateDirectory(const fs::path& p, std::string& error) {
    // An existing path is no error here: it goes through the same checks below as a folder just
    // made.
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + p.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        error = "cannot inspect " + p.string() + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        error = p.string() + " is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = p.string() + " belongs to another user";
        return false;
    }
    // Must stay after the link and owner checks, because chmod follows links. For example, mode
    // 0755 differs from 0700 and is tightened.
    if ((st.st_mode & 07777) != 0700 && ::chmod(p.c_str(), 0700) != 0) {
        error = "cannot make " + p.string() + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

fs::path UserBase() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
        const fs::path runtime(xdg);
        if (OwnDirectory(runtime)) return runtime / "korven";
    }
    return fs::path("/tmp") / ("korven-" + std::to_string(::geteuid()));
}

}  // namespace

fs::path VirtualBusDirectory() { return UserBase() / "vbus"; }

bool EnsureVirtualBusDirectory(fs::path& dir, std::string& error) {
    const fs::path base = UserBase();
    // The base comes first because mkdir makes one level only; if it fails, `dir` is left
    // unchanged.
    if (!EnsurePrivateDirectory(base, error)) return false;
    dir = base / "vbus";
    return EnsurePrivateDirectory(dir, error);
}

bool IsValidBusName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    // The size test keeps the subtraction from wrapping. "a.ctl" has 5 characters, so its tail
    // from 1 is ".ctl" and it is refused.
    for (const std::string_view suffix : {kControlSocketSuffix, kLatencySuffix})
        if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-';
    });
}

// "vbus0" gives ".vbus0.lock"; the leading dot is refused by IsValidBusName, so a lock file is
// never listed as a bus.
fs::path VirtualBusLockFile(const fs::path& link) {
    return link.parent_path() / ("." + link.filename().string() + ".lock");
}

namespace {

// l_start and l_len stay 0, which covers the file to its end however it grows; the
// open-file-description commands also need l_pid to be 0.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

}  // namespace

// Does not wait. The lock belongs to the open file description, so the caller must keep it open
// for as long as the name is held.
bool LockVirtualBusName(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool VirtualBusLinkLive(const fs::path& link) {
    const int fd = ::open(VirtualBusLockFile(link).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return true;  // no lock file: not a bus of ours, or one that publishes no lock
    struct flock lock = WholeFile(F_WRLCK);
    // The kernel sets l_type to F_UNLCK when the lock could be placed, else describes the
    // conflicting one. A failed query counts as live.
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
    ::close(fd);
    return !asked || lock.l_type != F_UNLCK;
}

std::vector<VirtualBusEntry> ListVirtualBusLinks(const fs::path& dir) {
    std::vector<VirtualBusEntry> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsValidBusName(name) || !it->is_symlink(ec)) continue;
        fs::path target = fs::read_symlink(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        // A relative target is taken from the link's folder, not from the working directory.
        if (target.is_relative()) target = dir / target;
        std::error_code existsEc;
        const bool exists = fs::exists(target, existsEc);
        out.push_back({name, it->path(), target, !exists || !VirtualBusLinkLive(it->path())});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

std::vector<VirtualBusEntry> ListVirtualBuses(const fs::path& dir) {
    auto all = ListVirtualBusLinks(dir);
    std::erase_if(all, [](const VirtualBusEntry& e) { return e.stale; });
    return all;
}

std::vector<VirtualBusEntry> ListVirtualBuses() { return ListVirtualBuses(VirtualBusDirectory()); }

}  // namespace korven
