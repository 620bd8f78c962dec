/*
 * Builds a re-entrant lock from a mutex, a condition variable and an owner with a depth. The mutex
 * is held only while the fields are looked at or changed; the bus itself counts as held while
 * depth_ is above 0. Other threads can therefore ask about the lock while somebody holds it.
 */
#include "BusLock.h"

namespace korven {

void BusLock::lock() {
    const auto me = std::this_thread::get_id();
    std::unique_lock l(m_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    ++waiters_;
    cv_.wait(l, [&] { return depth_ == 0; });
    --waiters_;
    owner_ = me;
    depth_ = 1;
}

bool BusLock::tryLockFor(std::chrono::milliseconds timeout) {
    const auto me = std::this_thread::get_id();
    std::unique_lock l(m_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    ++waiters_;
    // Yields the condition's last value, so a lock freed right at the time-out is still taken.
    const bool free = cv_.wait_for(l, timeout, [&] { return depth_ == 0; });
    --waiters_;
    if (!free) return false;
    owner_ = me;
    depth_ = 1;
    return true;
}

void BusLock::unlock() {
    std::lock_guard l(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;  // not ours: nothing to release
    // Only the outermost level frees the bus: from depth 2 the first unlock leaves 1 and wakes
    // nobody.
    if (--depth_ == 0) {
        owner_ = {};
        cv_.notify_one();
    }
}

int BusLock::releaseHoldOfCurrentThread() {
    std::lock_guard l(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
    // With three nested holds this returns 3, and the unlocks of those scopes then find nothing of
    // theirs to release.
    const int dropped = depth_;
    depth_ = 0;
    owner_ = {};
    cv_.notify_one();
    return dropped;
}

bool BusLock::waiting() const {
    std::lock_guard l(m_);
    return waiters_ > 0;
}

bool BusLock::heldByCurrentThread() const {
    std::lock_guard l(m_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

}  // namespace korven
