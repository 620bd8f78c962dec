#pragma once
// The polling thread of a monitor window (`TThreadTrend`): one implementation, parameterised by the
// window's steps. The thread never touches a widget: every step runs on the window thread, the sample
// step queued (or waited for, where the window asks so), the initial and after-loop steps waited for.
// Stopping it from the window thread (StopTrend) keeps serving its waited-for steps; queued samples of
// a thread that is gone are dropped.

#include "ops/workers/HandOver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace korven::monitors {

class TThreadTrend;

// The sampling context the thread shares with its steps. Window-specific fields live in the steps'
// own closures.
struct TTrendContext {
    TThreadTrend* Self = nullptr;  // a step stops its own thread through it
    // Sample steps handed over so far (counted after each hand-over); drives the repaint cadence.
    std::atomic<std::uint32_t> refcnt{0};
};

// What a window's thread does. Only `sample` is required.
struct TrendSteps {
    enum class Order { SleepThenHandOver, HandOverThenSleep };
    using Step = std::function<void(TTrendContext&)>;

    std::chrono::milliseconds period{10};
    Order order = Order::SleepThenHandOver;
    bool waitForSample = false;  // hand the sample over synchronously (the thermal frames)
    Step initial;                // once before the loop, waited for
    Step sample;                 // once per cycle
    std::chrono::milliseconds afterLoopPause{0};
    Step afterLoop;              // once after the loop (after the pause), waited for
};

class TThreadTrend final : public ops::WorkerThread {
public:
    // Starts at once.
    explicit TThreadTrend(TrendSteps steps);
    ~TThreadTrend() override;

    // The thread was told to stop (by its own step or by its window) or has ended.
    bool terminated() const { return terminateRequested() || finished(); }
    const TTrendContext& context() const { return ctx_; }

protected:
    void Execute() override;

private:
    void handOverSample();

    TrendSteps steps_;
    TTrendContext ctx_;
};

}  // namespace korven::monitors
