#pragma once
#include "IniText.h"

#include <filesystem>
#include <functional>

namespace korven {

// Straight-to-file access to one INI file: every Load reads the file afresh (nothing is cached)
// and every Update is a locked read-modify-write that replaces the file atomically.
class TIniFileAccess {
public:
    TIniFileAccess() = default;
    explicit TIniFileAccess(std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // The file's current text; empty when the file is missing, unreadable or larger than
    // kMaxSettingsFileBytes, so that every read then yields its default.
    [[nodiscard]] TIniText load() const;

    // Applies edit to the current text under the file's write lock and, when edit reports a
    // change, writes the result atomically, creating the file and its folders as needed.
    // A file that exists but cannot be read (too large, not a regular file, I/O error) is not
    // overwritten. Throws TIniWriteError on every failure; the file is then unchanged.
    void update(const std::function<bool(TIniText&)>& edit) const;

private:
    std::filesystem::path path_;
};

}  // namespace korven
