/*
 * Runs a monitor window's polling loop on its own thread, handing each step to the window thread.
 * The constructor starts the thread at once, and Execute() then runs the initial step, the
 * sampling cycles and the after-loop step in that order. A stop request ends the loop, not the
 * closing steps.
 */
#include "TrendThread.h"
#include "bus/trace/TraceOrigin.h"

#include <thread>

namespace korven::monitors {

TThreadTrend::TThreadTrend(TrendSteps steps) : steps_(std::move(steps)) {
    ctx_.Self = this;
    start();
}

TThreadTrend::~TThreadTrend() { stopAndWait(); }

void TThreadTrend::handOverSample() {
    if (!steps_.sample) return;
    if (steps_.waitForSample)
        handOver().runSync([this] { steps_.sample(ctx_); });
    else
        handOver().post([this] { steps_.sample(ctx_); });
    ctx_.refcnt.fetch_add(1, std::memory_order_relaxed);
}

void TThreadTrend::Execute() {
    const trace::TraceOriginScope origin("monitor");  // for the packet trace
    ctx_.refcnt.store(0);
    if (steps_.initial) handOver().runSync([this] { steps_.initial(ctx_); });
    while (!terminateRequested()) {
        if (steps_.order == TrendSteps::Order::SleepThenHandOver) {
            std::this_thread::sleep_for(steps_.period);
            // A stop that arrives during the sleep ends the loop here, before another sample is
            // handed over.
            if (terminateRequested()) break;
            handOverSample();
        } else {
            handOverSample();
            std::this_thread::sleep_for(steps_.period);
        }
    }
    if (steps_.afterLoopPause.count() > 0) std::this_thread::sleep_for(steps_.afterLoopPause);
    if (steps_.afterLoop) handOver().runSync([this] { steps_.afterLoop(ctx_); });
}

}  // namespace korven::monitors
