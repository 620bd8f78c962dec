/*
 * Finds the processes behind a device's lock by matching its device and inode numbers against the
 * lock table under procRoot, and puts a process id into words for a message.
 */
#include "PortLocks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace korven::buslib {

std::set<long> PortLockHolders(const std::filesystem::path& path, const std::filesystem::path& procRoot) {
    std::set<long> pids;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return pids;
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF": the process comes before the inode.
    std::ifstream in(procRoot / "locks");
    // The key must be spelled as the lock table spells it, device numbers in hex and inode in
    // decimal: major 0, minor 26, inode 3 gives "00:1a:3".
    char id[64];
    std::snprintf(id, sizeof(id), "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        const std::vector<std::string> w((std::istream_iterator<std::string>(words)),
                                         std::istream_iterator<std::string>());
        // The process id is the word before the key, so the search starts at the second word.
        for (std::size_t i = 1; i < w.size(); ++i)
            if (w[i] == id) pids.insert(std::strtol(w[i - 1].c_str(), nullptr, 10));
    }
    // strtol gives 0 for a word that is no number.
    pids.erase(0);
    return pids;
}

std::string ProcessText(long pid, const std::filesystem::path& procRoot) {
    std::ifstream in(procRoot / std::to_string(pid) / "comm");
    std::string name;
    std::getline(in, name);
    return name.empty() ? "process " + std::to_string(pid) : name + " (process " + std::to_string(pid) + ")";
}

}  // namespace korven::buslib
