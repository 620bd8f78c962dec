#pragma once
// Where virtual buses are published: a per-user runtime folder holding one symbolic link per running
// bus, named after the bus and pointing at the bus's pseudo-terminal ("/dev/pts/N"), plus the bus's
// control socket "<name>.ctl". The port list reads this folder; the virtual bus program writes it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

// The folder of this user's virtual buses: "$XDG_RUNTIME_DIR/korven/vbus" when XDG_RUNTIME_DIR is set
// to an absolute path of a directory owned by this user, else "/tmp/korven-<uid>/vbus". Only computes
// the path; nothing is created.
std::filesystem::path VirtualBusDirectory();

// Creates VirtualBusDirectory() (and the per-user folder above it) with mode 0700 where missing.
// Refuses a folder that is a symbolic link, not a directory, or owned by another user, and tightens
// the mode of our own folders to 0700. On failure returns false with a plain-language reason.
bool EnsureVirtualBusDirectory(std::filesystem::path& dir, std::string& error);

// A bus name is 1..64 characters of [A-Za-z0-9_.-]; it does not start with "." (the folder's own
// hidden files) nor end in ".ctl" or ".latency" (the suffixes of the files a bus publishes beside its
// link), so that no bus's name is another bus's file.
bool IsValidBusName(std::string_view name);

inline constexpr std::string_view kDefaultBusName = "vbus0";
inline constexpr std::string_view kControlSocketSuffix = ".ctl";
inline constexpr std::string_view kLatencySuffix = ".latency";

// The file a running bus keeps a write lock on (an open-file-description lock): "<folder>/.<name>.lock".
std::filesystem::path VirtualBusLockFile(const std::filesystem::path& link);
// Takes the lock of a bus name on `fd` (the lock file opened for writing); false when a running bus holds it.
bool LockVirtualBusName(int fd);
// False when `link` belongs to a bus that has ended: its lock file is there and nobody holds it. A link
// left by a bus that was killed may point at a terminal number already given to another program.
// Only asks; takes no lock.
bool VirtualBusLinkLive(const std::filesystem::path& link);

struct VirtualBusEntry {
    std::string name;              // bus name (the link's file name)
    std::filesystem::path link;    // the link in the bus folder
    std::filesystem::path device;  // the pseudo-terminal the link points at
    bool stale = false;            // the target no longer exists (the bus ended without cleaning up)
};

// Every bus link in `dir` (default: VirtualBusDirectory()), sorted by name, stale ones included and
// marked. Entries that are not symbolic links with a valid bus name are ignored.
std::vector<VirtualBusEntry> ListVirtualBusLinks(const std::filesystem::path& dir);
// The live buses only (stale links left out), sorted by name.
std::vector<VirtualBusEntry> ListVirtualBuses(const std::filesystem::path& dir);
std::vector<VirtualBusEntry> ListVirtualBuses();

}  // namespace korven
