#pragma once
// Who holds a device's lock: the processes the kernel's lock table lists for the device's inode, and how
// to name one of them for a message.

#include <filesystem>
#include <set>
#include <string>

namespace korven::buslib {

// The processes holding a lock on the device at `path` (none when it does not exist).
std::set<long> PortLockHolders(const std::filesystem::path& path, const std::filesystem::path& procRoot = "/proc");

// "korven-cli (process 4242)", or "process 4242" when its name cannot be read.
std::string ProcessText(long pid, const std::filesystem::path& procRoot = "/proc");

}  // namespace korven::buslib
