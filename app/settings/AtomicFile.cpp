/*
 * Replaces a file by writing a neighbour and renaming it over the original. ReplaceFileAtomically
 * creates a uniquely named temporary file, fills and flushes it, closes it, renames it and then
 * flushes the folder. Until the rename, any failure throws and TTempFile deletes the temporary
 * file on the way out. RemoveStaleTempFiles finds leftovers by the same name prefix, so both
 * depend on TempPrefix.
 */
#include "AtomicFile.h"

#include "IniErrors.h"
#include "common/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace korven {
namespace {

std::atomic<TAtomicWriteFaultHook> gFaultHook{nullptr};
// Only has to give different numbers within the process, so relaxed ordering suffices; the process
// id in the name separates processes.
std::atomic<unsigned> gTempCounter{0};

void CallHook(TAtomicWriteStage stage) {
    // The pointer is loaded once, so the hook that was tested is the one called even if another
    // thread replaces it meanwhile.
    if (const auto hook = gFaultHook.load(std::memory_order_acquire)) hook(stage);
}

[[noreturn]] void Fail(const std::string& what, int err) {
    throw TIniWriteError(what + ": " + std::strerror(err));
}

std::string TempPrefix(const std::filesystem::path& path) { return path.filename().string() + ".tmp-"; }

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write() may take fewer bytes than offered: if it accepts 4 of 10, the loop goes on with
        // the other 6. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write the temporary file", errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Flushes the folder entry of a rename. Some file systems refuse fsync on a folder; the rename
// itself has happened by then, so that is not reported.
void SyncFolder(const std::filesystem::path& folder) {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
}

// Removes the temporary file unless it has been renamed.
class TTempFile {
public:
    explicit TTempFile(std::filesystem::path p) : path_(std::move(p)) {}
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    ~TTempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // An empty path tells the destructor that there is nothing left to delete.
    void Release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

}  // namespace

void SetAtomicWriteFaultHook(TAtomicWriteFaultHook hook) noexcept { gFaultHook.store(hook, std::memory_order_release); }

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content) {
    // A bare file name has no parent path, so "." stands in. The temporary file must share the
    // folder because rename() cannot cross file systems.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat original {};
    const bool existed = ::stat(path.c_str(), &original) == 0;

    UniqueFd fd;
    std::filesystem::path tempPath;
    // O_EXCL refuses an existing name, and only that case is retried with the next counter value,
    // up to 100 times; any other error fails at once. For "a.ini" in process 1234 the first name
    // is "a.ini.tmp-1234-0".
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        tempPath = folder / (TempPrefix(path) + std::to_string(::getpid()) + "-" +
                             std::to_string(gTempCounter.fetch_add(1, std::memory_order_relaxed)));
        fd = UniqueFd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid() && errno != EEXIST) Fail("cannot create a temporary file beside " + path.string(), errno);
    }
    if (!fd.valid()) Fail("cannot create a temporary file beside " + path.string(), EEXIST);
    // The guard starts only after the file was created here, so it cannot delete a file that
    // belongs to someone else.
    TTempFile temp(tempPath);

    // open() filtered the mode through the umask, so the original's bits are set explicitly; the
    // mask 07777 drops the file type bits. A new file keeps the mode the umask gave it.
    if (existed && ::fchmod(fd.get(), original.st_mode & 07777) != 0) {
        Fail("cannot copy the permissions of " + path.string(), errno);
    }
    // The content is split only to give the hook a point in the middle: 7 bytes go out as 3 and
    // then 4.
    const std::size_t half = content.size() / 2;
    writeAll(fd.get(), content.substr(0, half));
    CallHook(TAtomicWriteStage::TempPartlyWritten);
    writeAll(fd.get(), content.substr(half));
    // The data must be on disk before the rename, or a crash could leave the final name pointing
    // to incomplete content.
    if (::fsync(fd.get()) != 0) Fail("cannot flush the temporary file beside " + path.string(), errno);
    // Closed by hand because a close can still report a write error, and that has to stop the
    // rename.
    if (!fd.Reset()) Fail("cannot close the temporary file beside " + path.string(), errno);
    CallHook(TAtomicWriteStage::TempComplete);

    if (::rename(temp.path().c_str(), path.c_str()) != 0) Fail("cannot replace " + path.string(), errno);
    temp.Release();
    SyncFolder(folder);
}

void RemoveStaleTempFiles(const std::filesystem::path& path) noexcept {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string prefix = TempPrefix(path);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Separate from ec, so that one entry that cannot be examined or removed does not end the
        // loop. An error in listing the folder ends it quietly.
        std::error_code entryError;
        if (name.starts_with(prefix) && it->is_regular_file(entryError)) std::filesystem::remove(it->path(), entryError);
    }
}

}  // namespace korven
