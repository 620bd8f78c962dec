/*
 * Picks the folder for lock files and sockets: the session's own if it passes the checks, else a
 * per-user folder under /tmp. UserRuntimeFolder() only names it, while EnsureUserRuntimeFolder()
 * also creates and checks the fall-back through EnsurePrivateFolder(). Errno texts go into the
 * error string for the caller to show.
 */
#include "RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korven {
namespace fs = std::filesystem;

namespace {

bool IsOwnRealDirectory(const fs::path& p) {
    struct stat st {};
    // lstat reports a symbolic link as a link, so it fails the directory test even when its target
    // is a directory.
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

fs::path SessionRuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg == nullptr || xdg[0] != '/') return {};
    fs::path runtime(xdg);
    return IsOwnRealDirectory(runtime) ? runtime : fs::path();
}

}  // namespace

fs::path UserRuntimeFolder() {
    if (fs::path session = SessionRuntimeFolder(); !session.empty()) return session;
    // The user id keeps users apart in the shared /tmp: user 1000 gets "/tmp/korven-1000".
    return fs::path("/tmp") / ("korven-" + std::to_string(::geteuid()));
}

bool EnsureUserRuntimeFolder(fs::path& folder, std::string& error) {
    if (fs::path session = SessionRuntimeFolder(); !session.empty()) {
        folder = std::move(session);
        return true;
    }
    const fs::path fallback = UserRuntimeFolder();
    if (!EnsurePrivateFolder(fallback, error)) return false;
    folder = fallback;
    return true;
}

bool EnsurePrivateFolder(const fs::path& folder, std::string& error) {
    // An existing entry is no error yet; whatever it is gets examined below. Trying mkdir first
    // avoids a gap between looking and creating.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // Inspect and tighten through one descriptor, so that the folder checked is the folder changed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // These two codes come from O_DIRECTORY and O_NOFOLLOW, for a plain file or a symbolic
        // link at this path.
        error = (errno == ENOTDIR || errno == ELOOP) ? folder.string() + " is not a directory"
                                                      : "cannot open " + folder.string() + ": " +
                                                            std::strerror(errno);
        return false;
    }
    struct stat st {};
    // The owner is tested before the mode, so only our own folder is changed. The mask covers the
    // set-id and sticky bits as well: 0755 and 01700 both become 0700.
    bool ok = true;
    if (::fstat(fd, &st) != 0) {
        error = "cannot inspect " + folder.string() + ": " + std::strerror(errno);
        ok = false;
    } else if (st.st_uid != ::geteuid()) {
        error = folder.string() + " belongs to another user";
        ok = false;
    } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        error = "cannot make " + folder.string() + " private: " + std::strerror(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace korven
