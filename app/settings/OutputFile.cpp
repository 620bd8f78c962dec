/*
 * Writes a whole output by one of two routes, chosen by what the path already is. An existing
 * device, terminal or FIFO is opened and written directly; anything else has its symbolic links
 * resolved and goes to ReplaceFileAtomically. OutputPathProblem follows the same split in advance
 * but only inspects and creates nothing, so a later write can still fail.
 */
#include "OutputFile.h"

#include "AtomicFile.h"
#include "IniErrors.h"
#include "common/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace korven {
namespace {

// As the kernel allows for one path.
constexpr int kMaxLinks = 40;

std::string reason(int err) { return std::strerror(err); }

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& why) {
    throw OutputFileError("Cannot write " + path.string() + ": " + why);
}

std::filesystem::path folderOf(const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

// An existing output that is not a regular file, such as a terminal, a device node or a FIFO.
bool isSpecial(const std::filesystem::path& path, struct stat& st) {
    // stat follows links, so a link to a device counts as special; a missing path or a failed stat
    // does not.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void writeThrough(const std::filesystem::path& path, std::string_view content) {
    // A FIFO waits here for its reader, as any program writing to it does.
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) fail(path, reason(errno));
    while (!content.empty()) {
        const ssize_t n = ::write(fd.get(), content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, reason(errno));
        }
        // write may take only part of the data, so the loop goes on with the rest.
        content.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::filesystem::path OutputTarget(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        // A name that does not exist ends the walk too, which lets a dangling link yield the file
        // to create.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) return p;
        // readlink adds no terminator, so its count sets the length.
        link.resize(static_cast<std::size_t>(n));
        const std::filesystem::path next(link);
        // A relative link is resolved against the folder holding the link: "/a/out" pointing to
        // "b/c" gives "/a/b/c".
        p = next.is_absolute() ? next : folderOf(p) / next;
    }
    return p;
}

std::optional<std::string> OutputPathProblem(const std::filesystem::path& path) {
    const std::string name = path.string();
    struct stat st {};
    if (isSpecial(path, st)) {
        if (::access(path.c_str(), W_OK) != 0) return "Cannot write " + name + ": " + reason(errno);
        return std::nullopt;
    }
    const std::filesystem::path target = OutputTarget(path);
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "Cannot write " + name + ": " + reason(EISDIR);
    const std::filesystem::path folder = folderOf(target);
    if (::stat(folder.c_str(), &st) != 0)
        return "Cannot write " + name + ": the folder " + folder.string() + ": " + reason(errno);
    if (!S_ISDIR(st.st_mode)) return "Cannot write " + name + ": " + folder.string() + ": " + reason(ENOTDIR);
    // Making the temporary file and renaming it needs write and search permission on the folder,
    // not on the old file.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "Cannot write " + name + ": the folder " + folder.string() + ": " + reason(errno);
    return std::nullopt;
}

void WriteOutputFile(const std::filesystem::path& path, std::string_view content) {
    struct stat st {};
    if (isSpecial(path, st)) {
        writeThrough(path, content);
        return;
    }
    try {
        ReplaceFileAtomically(OutputTarget(path), content);
    } catch (const TIniWriteError& e) {
        // The message names the path the caller gave, not the resolved target.
        fail(path, e.what());
    }
}

}  // namespace korven
