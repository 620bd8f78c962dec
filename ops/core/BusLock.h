#pragma once
// The process-wide bus lock: one mutual-exclusion object, re-entrant for its holder. The window thread
// can give up whatever it holds at once (a port close must never wait on its own open edit).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korven {

class BusLock {
public:
    void lock();
    bool tryLockFor(std::chrono::milliseconds timeout);
    void unlock();
    // Drops every level the calling thread holds; nothing when it holds none. Returns the levels dropped.
    int releaseHoldOfCurrentThread();
    bool heldByCurrentThread() const;
    // Another thread waits to take the lock (a holder that takes it again at once gives way first).
    bool waiting() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::thread::id owner_{};
    int depth_ = 0;
    int waiters_ = 0;
};

// Scoped hold.
class BusLockHold {
public:
    explicit BusLockHold(BusLock& l) : lock_(l) { lock_.lock(); }
    ~BusLockHold() { lock_.unlock(); }
    BusLockHold(const BusLockHold&) = delete;
    BusLockHold& operator=(const BusLockHold&) = delete;

private:
    BusLock& lock_;
};

}  // namespace korven
