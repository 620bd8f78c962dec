/*
 * Runs a thread that sleeps on a condition variable until the next deadline or a stop request, so
 * stopping does not have to wait out a period.
 */
#include "SimulationClock.h"

namespace korven::vbus {

SimulationClock::SimulationClock(VirtualBus& bus) : bus_(bus), thread_([this] { run(); }) {}

SimulationClock::~SimulationClock() { stop(); }

void SimulationClock::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SimulationClock::run() {
    using SteadyClock = std::chrono::steady_clock;
    auto last = SteadyClock::now();
    auto next = last + kPeriod;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
        // The mutex guards only stopping_; releasing it here lets stop() set the flag while a tick
        // waits for the bus.
        lock.unlock();
        const auto now = SteadyClock::now();
        bus_.tick(std::chrono::duration<double>(now - last).count());
        last = now;
        next += kPeriod;
        if (now - next > 10 * kPeriod) next = now + kPeriod;
        lock.lock();
    }
}

}  // namespace korven::vbus
