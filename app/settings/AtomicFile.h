#pragma once
#include <filesystem>
#include <string_view>

namespace korven {

// Replaces the file at `path` with `content` so that, whatever happens, the path holds either
// the complete old file or the complete new one: the content goes to a temporary file in the
// same folder ("<name>.tmp-<pid>-<n>"), is flushed to disk, and is renamed over the original;
// the folder entry is flushed too. An existing file keeps its permission bits. The caller must
// hold the file's write lock (TPathWriteLock). Throws TIniWriteError on failure, after removing
// the temporary file; the original is untouched then.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content);

// Removes temporary files that an earlier writer left behind when it died mid-write. Only safe
// while holding the file's write lock: no other writer can be working on one then.
void RemoveStaleTempFiles(const std::filesystem::path& path) noexcept;

// Test seam: a hook called at fixed points of ReplaceFileAtomically, so that a test can stop
// the writer there (kill the process, or throw to simulate an I/O error).
enum class TAtomicWriteStage {
    TempPartlyWritten,  // about half of the content is in the temporary file
    TempComplete,       // all content written and flushed, not yet renamed
};
using TAtomicWriteFaultHook = void (*)(TAtomicWriteStage stage);
void SetAtomicWriteFaultHook(TAtomicWriteFaultHook hook) noexcept;

}  // namespace korven
