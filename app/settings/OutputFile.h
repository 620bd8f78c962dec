#pragma once
// Files the user names as outputs (a saved settings file, a picture). A regular file, or a name not taken
// yet, is replaced atomically: the new content goes to a temporary file beside it and is renamed over it,
// so a failed write leaves the old file whole. Symbolic links are followed to the file they point at, which
// is the one replaced; the links stay links. An existing output that is not a regular file (a terminal,
// /dev/null, /dev/stdout, a FIFO) is written straight through and never replaced.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korven {

// A write that failed; the message names the path and gives the system's reason.
class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path a write lands on: symbolic links followed to their end (the last one may point at a name not
// taken yet; the file is made there).
std::filesystem::path OutputTarget(const std::filesystem::path& path);

// Why `path` cannot be written, checked before any work is done (its folder is missing, is not a folder
// or is not writable; the path is a folder); nothing when it looks writable.
std::optional<std::string> OutputPathProblem(const std::filesystem::path& path);

// Writes `content` to the output `path` as described above. Throws OutputFileError.
void WriteOutputFile(const std::filesystem::path& path, std::string_view content);

}  // namespace korven
