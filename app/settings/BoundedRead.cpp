/*
 * Reads a whole file into memory under a size limit and reports the result as a value instead of
 * throwing. The checks run on the opened descriptor, so they concern the very file that is then
 * read. The outcome is set to Unreadable right after opening, and only the last step turns it into
 * Read.
 */
#include "BoundedRead.h"

#include "common/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korven {

TBoundedRead ReadFileBounded(const std::filesystem::path& path, std::size_t limit) {
    TBoundedRead result;
    // An empty path keeps the default outcome, Missing.
    if (path.empty()) return result;
    // O_NOCTTY keeps a terminal opened by mistake from becoming the process's controlling
    // terminal.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        // The difference matters to writers: a missing file may be created, while one that exists
        // but is denied must not be replaced.
        result.Outcome = (errno == ENOENT || errno == ENOTDIR) ? TReadOutcome::Missing : TReadOutcome::Unreadable;
        result.Reason = std::strerror(errno);
        return result;
    }
    result.Outcome = TReadOutcome::Unreadable;
    const auto tooLarge = [&] { result.Reason = "larger than " + std::to_string(limit) + " bytes"; };
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.Reason = std::strerror(errno);
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.Reason = std::strerror(EISDIR);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.Reason = "not a regular file";
        return result;
    }
    if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > limit) {
        tooLarge();
        return result;
    }
    // The file may grow while it is read: read at most one byte beyond the limit to notice.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        // The spare byte lets an unchanged file reach its end without growing the buffer. With
        // limit 10 and a file of 4 bytes that keeps growing, the buffer goes from 5 to 10 to 11
        // bytes; once 11 are filled, the file is refused.
        if (got == text.size()) {
            if (text.size() > limit) {
                tooLarge();
                return result;
            }
            text.resize(std::min(limit + 1, text.size() * 2));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.Reason = std::strerror(errno);
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) {
        tooLarge();
        return result;
    }
    text.resize(got);
    result.Outcome = TReadOutcome::Read;
    result.Text = std::move(text);
    return result;
}

}  // namespace korven
