/*
 * Gives INI data straight from disk and changes it under a lock. load() turns every read failure
 * into an empty text, whereas update() throws, because writing after a failed read would lose the
 * stored settings. An update resolves links, creates the folder, locks, clears leftovers, reads,
 * edits and replaces, in that order.
 */
#include "IniFileAccess.h"

#include "AtomicFile.h"
#include "BoundedRead.h"
#include "IniErrors.h"
#include "PathWriteLock.h"

#include <system_error>

namespace korven {
namespace {

// The file that is actually rewritten: the target of a symbolic link, so that replacing the
// file keeps the link.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    // If the link cannot be resolved, the path itself is used.
    return ec ? path : target;
}

}  // namespace

TIniText TIniFileAccess::load() const {
    TBoundedRead read = ReadFileBounded(path_);
    if (read.Outcome != TReadOutcome::Read) return TIniText();
    return TIniText(read.Text);
}

void TIniFileAccess::update(const std::function<bool(TIniText&)>& edit) const {
    if (path_.empty()) throw TIniWriteError("no settings file name is set");
    const std::filesystem::path target = WriteTarget(path_);
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) throw TIniWriteError("cannot create the folder " + target.parent_path().string() + ": " + ec.message());
    }
    const TPathWriteLock lock(target);
    RemoveStaleTempFiles(target);
    // Read only after the lock is held, so that a change just written by another lock holder is
    // included and not overwritten.
    TBoundedRead read = ReadFileBounded(target);
    if (read.Outcome == TReadOutcome::Unreadable) {
        throw TIniWriteError("the settings file " + target.string() + " cannot be read; it is left as it is");
    }
    // A missing file arrives here with empty text, so the edit starts from nothing and the file is
    // created by the replacement.
    TIniText text(read.Text);
    // When edit returns false or throws, the file is not rewritten.
    if (!edit(text)) return;
    ReplaceFileAtomically(target, text.text());
}

}  // namespace korven
