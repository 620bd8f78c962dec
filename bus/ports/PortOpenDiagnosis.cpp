/*
 * Finds the reason for a failed open by going through an open step by step and stopping at the
 * first step that fails: the scheme, the device node, the open itself, the terminal check, the
 * lock. A local device that passes them all leaves the rate as the cause. A network port is
 * connected to again instead. Holders are named from the line's transport first, and from the
 * descriptor tables under procRoot when that names none; portInUse draws on the same two sources.
 */
#include "PortOpenDiagnosis.h"

#include "buslib/serial/LineOpener.h"
#include "buslib/serial/PortLocks.h"
#include "common/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korven::ports {
namespace fs = std::filesystem;

namespace {

std::string groupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group g{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    // gr_name points into buffer, so the returned string copies it before the buffer goes.
    return found->gr_name;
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
            // The links in a process's fd folder hold resolved paths, so device must be canonical:
            // a symlink to the device node would match nothing.
            if (fs::read_symlink(fd.path(), linkError) == device) {
                pids.insert(std::strtol(name.c_str(), nullptr, 10));
                break;
            }
        }
    }
    return pids;
}

// Who holds the line as its transport tells it (a serial port: its lock's holders), else the processes
// that have the device open.
std::string inUseReason(const fs::path& procRoot, const std::string& path, const fs::path& device) {
    std::vector<std::string> holders = buslib::LineHolders(path);
    if (holders.empty())
        for (const long pid : openHolders(procRoot, device)) holders.push_back(buslib::ProcessText(pid, procRoot));
    if (holders.empty()) return "in use by another program";
    std::string who;
    for (const std::string& h : holders) who += (who.empty() ? "" : ", ") + h;
    return "in use by " + who;
}

std::string permissionReason(const struct stat& st) {
    const std::string group = groupName(st.st_gid);
    // Group 0, or a group whose name cannot be found, gives no group to suggest, so the usermod
    // advice is left out.
    if (group.empty() || st.st_gid == 0) return "permission denied (only its owner may open it)";
    return "permission denied: the device belongs to the group " + group +
           "; add yourself to it with `sudo usermod -aG " + group + " $USER`, then log in again";
}

}  // namespace

std::string PortFailedText(const std::string& path, const std::string& fault) {
    if (!buslib::IsNetworkPort(path)) return "the port failed";
    return "the port " + path + " failed" + (fault.empty() ? std::string{} : ": " + fault);
}

bool portInUse(const fs::path& path, const fs::path& procRoot) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::error_code ec;
    const fs::path device = fs::canonical(path, ec);
    // The comparison in openHolders needs a real path: read_symlink returns an empty path when it
    // fails, so an empty device would match links that cannot be read.
    if (ec) return false;
    return !buslib::LineHolders(path.string()).empty() || !openHolders(procRoot, device).empty();
}

PortDiagnosis diagnosePortOpen(const std::string& path, std::uint32_t rate, const fs::path& procRoot) {
    if (buslib::TransportFor(path) == nullptr) return {PortProblem::Other, buslib::UnknownSchemeText(path)};
    if (buslib::IsNetworkPort(path)) {
        // The library that refused keeps its reason to itself: ask the server again.
        std::string error;
        // A connection that succeeds this time, or fails without a text, falls through to the
        // general refusal below.
        if (buslib::OpenLine(path, rate, &error) == nullptr && !error.empty()) return {PortProblem::Other, error};
        return {PortProblem::RateRefused, "the server refused the rate " + std::to_string(rate) +
                                              " bit/s or the connection (another client may hold its port)"};
    }
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {PortProblem::NoSuchDevice, "no such device"};
    std::error_code ec;
    const fs::path device = fs::canonical(path, ec);
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming this process's controlling terminal.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        // Saved at once, because later calls may change errno.
        const int error = errno;
        if (error == EACCES || error == EPERM) return {PortProblem::PermissionDenied, permissionReason(st)};
        if (error == EBUSY) return {PortProblem::InUse, inUseReason(procRoot, path, device)};
        if (error == ENOENT || error == ENODEV || error == ENXIO) return {PortProblem::NoSuchDevice, "no such device"};
        return {PortProblem::Other, std::strerror(error)};
    }
    if (::isatty(fd.get()) == 0) return {PortProblem::NotASerialPort, "not a serial port"};
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; a lock gained here
    // lasts only as long as fd is open.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        fd.Reset();  // our own descriptor must not count among the holders
        return {PortProblem::InUse, inUseReason(procRoot, path, device)};
    }
    return {PortProblem::RateRefused, "the port refused the rate " + std::to_string(rate) + " bit/s"};
}

}  // namespace korven::ports
