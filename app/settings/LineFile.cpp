/*
 * Writes a text file piece by piece through a raw descriptor. open() empties the target and resets
 * the counters, append() collects records in pending_, and writeOut() sends them to the kernel.
 * The first failure is stored in error_ and blocks all later writes until open() is called again.
 */
#include "LineFile.h"

#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korven {

// The result of close() is lost here, so a caller that must know about a failed last write calls
// close() itself first.
LineFile::~LineFile() { close(); }

bool LineFile::open(const std::string& path, std::string& error) {
    close();
    error_.reset();
    pending_.clear();
    whole_ = 0;
    path_ = path;
    fd_ = UniqueFd(::open(OutputTarget(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd_.valid()) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    regular_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

bool LineFile::append(std::string_view record, std::size_t buffered) {
    if (!fd_.valid() || failed()) return false;
    pending_.append(record);
    // With buffered at 10, ten waiting bytes stay in memory and the eleventh sends everything.
    return pending_.size() <= buffered || writeOut();
}

bool LineFile::flush() { return fd_.valid() && !failed() && writeOut(); }

bool LineFile::writeOut() {
    std::size_t written = 0;
    while (written < pending_.size()) {
        const ssize_t n = ::write(fd_.get(), pending_.data() + written, pending_.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as a full disk.
        const int why = n < 0 ? errno : ENOSPC;
        error_ = "cannot write " + path_ + ": " + std::strerror(why);
        // Whatever of a line got in goes again, so that the file ends with its last whole line.
        const std::size_t lineEnd = pending_.rfind('\n', written == 0 ? 0 : written - 1);
        // If "a,1\nb,2\n" stops after 6 bytes, the last newline written is at index 3, so 4 bytes
        // are kept.
        const std::size_t keep = written == 0 || lineEnd == std::string::npos ? 0 : lineEnd + 1;
        if (regular_ && ::ftruncate(fd_.get(), whole_ + static_cast<long long>(keep)) != 0)
            *error_ += " (and its last line could not be cut off)";
        pending_.clear();
        return false;
    }
    whole_ += static_cast<long long>(written);
    pending_.clear();
    return true;
}

bool LineFile::close() {
    if (!fd_.valid()) return !failed();
    flush();
    if (!fd_.Reset() && !failed()) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    return !failed();
}

}  // namespace korven
