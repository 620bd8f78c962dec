/*
 * Keeps a bus's latency as one decimal line in a file beside its link; the writer swaps in a
 * finished file, and the reader accepts only a whole, in-range number.
 */
#include "VirtualBusLatency.h"

#include <charconv>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korven {

std::filesystem::path VirtualBusLatencyFile(const std::filesystem::path& link) {
    // Appends to the file name without a separator: "vbus0" becomes "vbus0.latency".
    std::filesystem::path file = link;
    file += ".latency";
    return file;
}

bool WriteVirtualBusLatency(const std::filesystem::path& link, std::uint32_t milliseconds) {
    // Written beside and renamed into place: whatever stood at the name (a link left there, say) is
    // replaced, never followed.
    const auto file = VirtualBusLatencyFile(link);
    auto temporary = file;
    // The process id keeps writers in different processes apart, and the unlink clears a leftover
    // that would make O_EXCL fail.
    temporary += ".tmp-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = std::to_string(milliseconds) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    // Renaming only after a full write and close means a reader finds the old file or the new one,
    // never half a number.
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::uint32_t> ReadVirtualBusLatency(const std::filesystem::path& link) {
    std::ifstream in(VirtualBusLatencyFile(link));
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    std::uint32_t ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // "16ms" fails because parsing stops before the end of the line, and "300" because it is over
    // 255.
    if (ec != std::errc{} || end != text.data() + text.size() || ms < 1 || ms > 255) return std::nullopt;
    return ms;
}

}  // namespace korven
