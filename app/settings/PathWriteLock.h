#pragma once
#include "common/UniqueFd.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace korven {

// Exclusive right to read-modify-write one settings file, held for the object's lifetime.
// Within the process, writers of the same path queue on a mutex shared per path; between
// processes, on an flock of the side file "<path>.lock" (created when missing and left in place,
// since removing it would let two writers lock different files). Both waits block; neither polls.
// Throws TIniWriteError when the lock file cannot be opened or locked.
class TPathWriteLock {
public:
    explicit TPathWriteLock(const std::filesystem::path& path);
    TPathWriteLock(const TPathWriteLock&) = delete;
    TPathWriteLock& operator=(const TPathWriteLock&) = delete;
    ~TPathWriteLock();

    // The side file used for the inter-process lock of path.
    static std::filesystem::path lockFileOf(const std::filesystem::path& path);

private:
    std::shared_ptr<std::mutex> mutex_;
    std::unique_lock<std::mutex> held_;
    UniqueFd lockFd_;
};

}  // namespace korven
