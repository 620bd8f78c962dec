/*
 * Keeps the open sessions by handle under one mutex; find hands out a shared reference, so a
 * session removed meanwhile lives until its last holder lets go.
 */
#include "HandleRegistry.h"

namespace korven::buslib {

HandleRegistry& HandleRegistry::instance() {
    static HandleRegistry registry;
    return registry;
}

std::uint64_t HandleRegistry::add(std::shared_ptr<BusSession> session, int generation) {
    std::lock_guard lock(mutex_);
    // The generation in the top byte keeps the handles of the three libraries apart.
    const std::uint64_t handle = (static_cast<std::uint64_t>(generation & 0xFF) << 56) | next_++;
    // The first handle of generation 2 is 0x0200000000000001; counting from 1 keeps 0 free as the
    // failure value.
    sessions_.emplace(handle, std::move(session));
    return handle;
}

std::shared_ptr<BusSession> HandleRegistry::find(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second;
}

std::shared_ptr<BusSession> HandleRegistry::remove(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(handle);
    if (it == sessions_.end()) return nullptr;
    std::shared_ptr<BusSession> session = std::move(it->second);
    sessions_.erase(it);
    return session;
}

}  // namespace korven::buslib
