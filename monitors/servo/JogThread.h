#pragma once
// The servo monitor's jog thread (`TThreadJog`): every pass it takes the window's state in a
// synchronous step, waits 5 ms, computes the goal and, when it changed, writes it to the servo from
// this thread under the bus lock (results not checked). It ends when the port closes, edits are no
// longer allowed, `PosMax` is not positive, or it is told to.

#include "bus/binding/BusLibrary.h"
#include "monitors/servo/JogPass.h"
#include "ops/core/BusLock.h"
#include "ops/workers/HandOver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace korven::monitors {

// The jog context: what the thread works with, filled by its steps on the window thread.
struct TJogContext {
    bool doedit = false;
    bool comactive = false;
    std::int32_t id = 0;
    VarnelHandle devid = 0;
    ServoGroup group = ServoGroup::None;
    std::uint16_t model = 0;  // finds the goal register of a Protocol 2.0 servo
    JogLimits limits;
    JogState jog;  // value, goals, CtrlMode, jogmousedown
};

// The window's side of the jog, run on the window thread.
struct JogSteps {
    std::function<void(TJogContext&)> initial;  // once: seed, limits, handle
    std::function<void(TJogContext&)> state;    // each pass
    BusEntries bus;
    BusLock* lock = nullptr;
};

class TThreadJog final : public ops::WorkerThread {
public:
    static constexpr int kPassMs = 5;

    // Starts at once.
    explicit TThreadJog(JogSteps steps);
    ~TThreadJog() override;

    bool terminated() const { return terminateRequested() || finished(); }
    // Goals written so far (each write is one bus call).
    std::uint64_t writes() const { return writes_.load(); }
    // Passes so far and the time they spent outside their 5 ms pause (state step, computation, write).
    std::uint64_t passes() const { return passes_.load(); }
    std::chrono::nanoseconds busyTime() const { return std::chrono::nanoseconds(busyNs_.load()); }
    // The part of it the writes' bus calls took (lock held).
    std::chrono::nanoseconds writeTime() const { return std::chrono::nanoseconds(writeNs_.load()); }

protected:
    void Execute() override;

private:
    void writeGoal(std::int32_t goal);

    JogSteps steps_;
    TJogContext ctx_;
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<std::int64_t> busyNs_{0};
    std::atomic<std::int64_t> writeNs_{0};
};

}  // namespace korven::monitors
