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
};

// Reads a whole regular file of at most `limit` bytes.
TBoundedRead ReadFileBounded(const std::filesystem::path& path, std::size_t limit = kMaxSettingsFileBytes);

}  // namespace korven
