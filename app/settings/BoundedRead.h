#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace korven {

// Settings files larger than this are treated as unreadable.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{16} * 1024 * 1024;

enum class TReadOutcome {
    Read,        // the whole file is in the text
    Missing,     // no such file
    Unreadable,  // not a regular file, larger than the limit, or an I/O error
};

struct TBoundedRead {
    TReadOutcome Outcome = TReadOutcome::Missing;
    std::string Text;
    std::string Reason;  // why it was not read, in the system's words ("Is a directory")
};

// Reads a whole regular file of at most `limit` bytes. The file is opened without waiting (a FIFO
// without a writer does not block), anything but a regular file is refused, and the limit holds while
// reading (a file that grows, or a link to an endless device, stops at the limit).
TBoundedRead ReadFileBounded(const std::filesystem::path& path, std::size_t limit = kMaxSettingsFileBytes);

}  // namespace korven
