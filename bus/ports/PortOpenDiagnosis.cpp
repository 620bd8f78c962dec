/*
 * Finds out why a serial port did not open by repeating the open step by step: stat, open,
 * terminal check, lock. The first step that fails gives the reason, and when none fails only the
 * rate is left to blame. For a busy port the holders are looked up under procRoot, first in the
 * kernel's lock table and then in the descriptor tables of the processes. portInUse asks those
 * same two sources without opening the device.
 */
#include "PortOpenDiagnosis.h"

#include "common/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace korven::ports {
namespace fs = std::filesystem;

namespace {

std::string groupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group g{};
    group* found = nullptr;
    // A group without an entry gives 0 with a null result, so both must be checked; either case
    // ends in an empty name, which permissionReason takes as "no group to suggest".
    if (::getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->gr_name;
}

std::string processName(const fs::path& procRoot, long pid) {
    std::ifstream in(procRoot / std::to_string(pid) / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Processes that hold a lock on the device's inode, from the kernel's lock table
// ("1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF").
std::set<long> lockHolders(const fs::path& procRoot, const struct stat& st) {
    std::set<long> pids;
    std::ifstream in(procRoot / "locks");
    char id[64];
    // Must match the lock table's spelling: device numbers in hex with at least two digits, the
    // inode in decimal. Major 4, minor 64, inode 85 gives "04:40:85".
    std::snprintf(id, sizeof(id), "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        const std::vector<std::string> w((std::istream_iterator<std::string>(words)),
                                         std::istream_iterator<std::string>());
        // The pid is found as the word just before the inode's id, not by a fixed column, so extra
        // words earlier in the line do no harm. Starting at 1 keeps w[i - 1] in range.
        for (std::size_t i = 1; i < w.size(); ++i)
            if (w[i] == id) pids.insert(std::strtol(w[i - 1].c_str(), nullptr, 10));
    }
    // strtol gives 0 for a word that is not a number, and 0 is no process to name.
    pids.erase(0);
    return pids;
}

// Processes with the device open, from their descriptor tables (only those this user may look into).
std::set<long> openHolders(const fs::path& procRoot, const fs::path& device) {
    std::set<long> pids;
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator(procRoot, ec)) {
        const std::string name = proc.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fdError)) {
            std::error_code linkError;
            // The links hold resolved paths, so `device` must be canonical: an alias such as a
            // by-id link would not match.
            if (fs::read_symlink(fd.path(), linkError) == device) {
                pids.insert(std::strtol(name.c_str(), nullptr, 10));
                break;
            }
        }
    }
    return pids;
}

std::string inUseReason(const fs::path& procRoot, const fs::path& device, const struct stat& st) {
    std::set<long> pids = lockHolders(procRoot, st);
    // The slower walk through the descriptor tables runs only when the lock table names nobody.
    if (pids.empty()) pids = openHolders(procRoot, device);
    if (pids.empty()) return "in use by another program";
    std::string who;
    for (const long pid : pids) {
        if (!who.empty()) who += ", ";
        const std::string name = processName(procRoot, pid);
        // Gives "getty (process 812)", or "process 812" when no name could be read, for instance
        // because the process has ended since.
        who += (name.empty() ? "process " : name + " (process ") + std::to_string(pid) + (name.empty() ? "" : ")");
    }
    return "in use by " + who;
}

std::string permissionReason(const struct stat& st) {
    const std::string group = groupName(st.st_gid);
    if (group.empty() || st.st_gid == 0) return "permission denied (only its owner may open it)";
    return "permission denied: the device belongs to the group " + group +
           "; add yourself to it with `sudo usermod -aG " + group + " $USER`, then log in again";
}

}  // namespace

bool portInUse(const fs::path& path, const fs::path& procRoot) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::error_code ec;
    const fs::path device = fs::canonical(path, ec);
    if (ec) return false;
    // The descriptor tables are not searched when a lock has already answered the question.
    return !lockHolders(procRoot, st).empty() || !openHolders(procRoot, device).empty();
}

PortDiagnosis diagnosePortOpen(const std::string& path, std::uint32_t rate, const fs::path& procRoot) {
    // Taken before the open because the group and the inode are needed to explain an open that
    // fails.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {PortProblem::NoSuchDevice, "no such device"};
    std::error_code ec;
    const fs::path device = fs::canonical(path, ec);
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming our controlling terminal.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error == EACCES || error == EPERM) return {PortProblem::PermissionDenied, permissionReason(st)};
        if (error == EBUSY) return {PortProblem::InUse, inUseReason(procRoot, device, st)};
        if (error == ENOENT || error == ENODEV || error == ENXIO) return {PortProblem::NoSuchDevice, "no such device"};
        return {PortProblem::Other, std::strerror(error)};
    }
    if (::isatty(fd.get()) == 0) return {PortProblem::NotASerialPort, "not a serial port"};
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for its release.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        fd.Reset();  // our own descriptor must not count among the holders
        return {PortProblem::InUse, inUseReason(procRoot, device, st)};
    }
    // The rate is blamed by elimination and not tried here. The lock just taken goes away when
    // `fd` closes on return.
    return {PortProblem::RateRefused, "the port refused the rate " + std::to_string(rate) + " bit/s"};
}

}  // namespace korven::ports
