#include "BoundedRead.h"

#include "common/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace korven {

TBoundedRead ReadFileBounded(const std::filesystem::path& path, std::size_t limit) {
    TBoundedRead result;
    if (path.empty()) return result;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        result.Outcome = (errno == ENOENT || errno == ENOTDIR) ? TReadOutcome::Missing : TReadOutcome::Unreadable;
        return result;
    }
    result.Outcome = TReadOutcome::Unreadable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::size_t>(st.st_size) > limit) {
        return result;
    }
    // The file may grow while it is read: read at most one byte beyond the limit to notice.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > limit) return result;
            text.resize(std::min(limit + 1, text.size() * 2));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) return result;
    text.resize(got);
    result.Outcome = TReadOutcome::Read;
    result.Text = std::move(text);
    return result;
}

}  // namespace korven
