/*
 * Runs the jog loop on a worker thread. Each pass has the window fill the context in the state
 * step, pauses, lets JogPass compute and, given a goal, encodes it and writes it to the register
 * that fits the mode and servo. The context needs no lock, because this thread waits while a step
 * fills it; a runSync that returns false ends the loop.
 */
#include "monitors/servo/JogThread.h"
#include "bus/trace/TraceOrigin.h"

#include "bus/binding/BusAccess.h"
#include "monitors/servo/Protocol2Servo.h"

#include <chrono>
#include <thread>

namespace korven::monitors {

TThreadJog::TThreadJog(JogSteps steps) : steps_(std::move(steps)) { start(); }

// Waits here, while the members Execute uses still exist; they are gone by the time the base class
// is destroyed.
TThreadJog::~TThreadJog() { stopAndWait(); }

void TThreadJog::writeGoal(std::int32_t goal) {
    const auto reg = JogGoalRegister(ctx_.jog.CtrlMode, ctx_.group, ctx_.model);
    if (!reg || steps_.lock == nullptr) return;
    // The window thread may hold the lock (an open cell edit) while it waits for this thread to stop:
    // the write then gives way instead of waiting for ever.
    while (!steps_.lock->tryLockFor(std::chrono::milliseconds(20)))
        if (terminateRequested()) return;
    // Timed from the moment the lock is held, so waiting for it does not count as write time.
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t raw = EncodeGoal(ctx_.jog.CtrlMode, ctx_.group, goal);
    const auto id = static_cast<std::uint8_t>(ctx_.id);
    std::uint16_t status = 0;
    if (reg->width == GoalRegister::Width::Word) {
        if (steps_.bus.WriteWordData != nullptr)
            (void)steps_.bus.WriteWordData(ctx_.devid, id, reg->address, static_cast<std::uint16_t>(raw), &status);
    } else {
        (void)WriteBlock4(steps_.bus, ctx_.devid, id, reg->address, raw, status);
    }
    steps_.lock->unlock();
    writeNs_.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    writes_.fetch_add(1);
}

void TThreadJog::Execute() {
    const trace::TraceOriginScope origin("monitor");  // for the packet trace
    if (!handOver().runSync([this] { steps_.initial(ctx_); })) return;
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const auto t0 = Clock::now();
        if (!handOver().runSync([this] { steps_.state(ctx_); })) break;
        const auto t1 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPassMs));
        const auto t2 = Clock::now();
        if (const auto goal = JogPass(ctx_.jog, ctx_.limits)) writeGoal(*goal);
        // Leaves out only the pause: waiting for the window's state step and for the bus lock both
        // count as busy.
        busyNs_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>((t1 - t0) + (Clock::now() - t2)).count());
        passes_.fetch_add(1);
        if (!ctx_.comactive || !ctx_.doedit || ctx_.limits.PosMax <= 0 || terminateRequested()) break;
    }
}

}  // namespace korven::monitors
