#pragma once
// The open sessions of one bus library by handle. Handles are opaque 64-bit values that are never reused,
// so a stale handle finds nothing rather than somebody else's port.

#include "BusSession.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace korven::buslib {

class HandleRegistry {
public:
    static HandleRegistry& instance();

    std::uint64_t add(std::shared_ptr<BusSession> session, int generation);
    std::shared_ptr<BusSession> find(std::uint64_t handle);
    std::shared_ptr<BusSession> remove(std::uint64_t handle);

private:
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<BusSession>> sessions_;
    std::uint64_t next_ = 1;
};

}  // namespace korven::buslib
