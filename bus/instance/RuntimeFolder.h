#pragma once
// The per-user runtime folder: where running instances of the program leave their lock files and
// local sockets (the single-instance guard, the port-sharing channel). Only this user may enter it.

#include <filesystem>
#include <string>

namespace korven {

// This user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path naming a real directory
// (not a symbolic link) owned by this user, else "/tmp/korven-<uid>". Only computes the path.
std::filesystem::path UserRuntimeFolder();

// Makes sure UserRuntimeFolder() exists and is usable: the session folder from XDG_RUNTIME_DIR is taken
// as it is; the fall-back folder is created and checked by EnsurePrivateFolder. On success `folder`
// holds the path; on failure returns false with a plain-language reason.
bool EnsureUserRuntimeFolder(std::filesystem::path& folder, std::string& error);

// Makes `folder` exist as a private directory of this user: created with mode 0700 when missing (its
// parent must exist); an existing one must be a real directory owned by us and loses any group or
// other permission bits. Refuses a symbolic link, a non-directory and another user's folder.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace korven
