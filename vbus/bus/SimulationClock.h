#pragma once
// Drives the live behaviour of a VirtualBus: a thread ticks every device every 10 ms on absolute
// deadlines (a late tick passes the real elapsed time; after a long stall the schedule restarts from
// now rather than catching up in a burst).

#include "VirtualBus.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korven::vbus {

class SimulationClock {
public:
    static constexpr std::chrono::milliseconds kPeriod{10};

    explicit SimulationClock(VirtualBus& bus);
    ~SimulationClock();
    SimulationClock(const SimulationClock&) = delete;
    SimulationClock& operator=(const SimulationClock&) = delete;

    void stop();

private:
    void run();

    VirtualBus& bus_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korven::vbus
