/*
 * Reads one device's table over and over until a stop is requested, the port is no longer active
 * or reads keep failing. After construction, host calls are made in steps on the window thread: a
 * synchronous start step fills the context, and a refresh step queued each cycle renews target,
 * interval and size, which the worker reads as atomics. Between the start and final steps the byte
 * image belongs to the worker, and the window gets copies. An epoch count ties each result to the
 * target it was read from.
 */
#include "TMMThreadAutoUpdate.h"
#include "bus/trace/TraceOrigin.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"
#include "catalogue/servo/ServoRows.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>
#include <vector>

namespace korven::ops {

TMMThreadAutoUpdate::TMMThreadAutoUpdate(AutoUpdateHost& host)
    : host_(host), lock_(host.busLock()), epoch_(host.deviceEpoch()) {
    start();
}

// Has to happen before ctx_ and the counters are destroyed, as the running thread uses them.
TMMThreadAutoUpdate::~TMMThreadAutoUpdate() { stopAndWait(); }

// The worker blocks in runSync meanwhile, so the plain members mem, bus and generation_ can be set
// without a lock.
void TMMThreadAutoUpdate::startStep() {
    ctx_.mem = host_.deviceImage();
    generation_ = host_.generation();
    host_.showAutoUpdateRunning();
    ctx_.comact = host_.portActive();
    ctx_.devid = host_.handle();
    ctx_.bus = host_.busEntries();
    ctx_.TargetID = host_.targetId();
    ctx_.AutoUpdateInterval = std::clamp(host_.updateInterval(), 5, 500);
    // A size of 0 becomes 5 and one of 20000 becomes 10240.
    ctx_.TotalByteNum = std::clamp(host_.tableSize(), 5, 10240);
    TFactoryDefault fd = host_.factoryDefault();
    // On a mismatch the table is read once here and the control table chosen by the model number
    // just read. A failed read or an inactive port leaves the selection as it is.
    if (WhoAreYou(host_.generation(), ctx_.mem, fd) != host_.deviceType() || host_.deviceType() == 0) {
        BusLockHold hold(lock_);
        std::uint16_t status = 0;
        if (ctx_.comact && ctx_.bus.ReadBlockData(ctx_.devid, ctx_.TargetID, 0, ctx_.mem.bytes.data(),
                                                  ctx_.TotalByteNum, &status) != 0) {
            host_.selectControlTable(ctx_.mem.ModelNumber());
            // The newly selected table may have another size.
            ctx_.TotalByteNum = std::clamp(host_.tableSize(), 5, 10240);
        }
    }
    ctx_.epoch = epoch_.now();
    // If the loop ends before its first read, the final step reports the start image under this
    // count.
    lastReadEpoch_ = ctx_.epoch;
}

void TMMThreadAutoUpdate::refreshStep() {
    ctx_.comact = host_.portActive();
    ctx_.devid = host_.handle();
    ctx_.TargetID = host_.targetId();
    ctx_.epoch = epoch_.now();  // last: a worker that sees this count sees the target taken with it
    ctx_.AutoUpdateInterval = std::clamp(host_.updateInterval(), 1, 500);
    ctx_.TotalByteNum = std::clamp(host_.tableSize(), 5, 10240);
    if (ctx_.comact) host_.showSending();
}

void TMMThreadAutoUpdate::Execute() {
    const trace::TraceOriginScope origin("auto update");  // for the packet trace
    errCount_ = 0;
    handOver().runSync([this] { startStep(); });
    do {
        // Not awaited: this cycle may still run on the values of an earlier refresh, or of the
        // start step.
        handOver().post([this] { refreshStep(); });
        if (!ctx_.comact) break;
        bool locked = false;
        while (!(locked = lock_.tryLockFor(std::chrono::milliseconds(50))))
            if (terminateRequested()) break;
        // Only a stop gets here without the lock; the final steps below still run.
        if (!locked) break;
        // The window changed the device or its target since the last refresh (a write that moved it, a new
        // ID or rate): what this worker holds may point where the device no longer is. It waits for the
        // refresh that brings the window's new target; the skipped cycle is no failure.
        const std::uint64_t epoch = ctx_.epoch;
        if (epoch != epoch_.now()) {
            lock_.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(ctx_.AutoUpdateInterval.load()));
            continue;
        }
        std::uint16_t status = 0;
        // Fixed for the whole cycle, because a refresh step may change TotalByteNum between the
        // read and the copy below.
        const int n = ctx_.TotalByteNum;
        bool ok = false;
        // A servo of the servo facts is read block by block, leaving out the long holes of its table.
        const ServoModel* servo = ServoFactsOf(generation_, ctx_.mem.ModelNumber());
        if (servo != nullptr && servo->tableSize() == n) {
            ok = true;
            // The first failed block ends the bus traffic of this cycle: if the second of four
            // fails, the last two are not requested and status stays that of the second.
            for (const ServoReadSpan& span : ServoReadSpans(*servo))
                ok = ok && ctx_.bus.ReadBlockData(ctx_.devid, ctx_.TargetID, static_cast<std::uint16_t>(span.start),
                                                  ctx_.mem.bytes.data() + span.start, span.length, &status) != 0;
        } else {
            ok = ctx_.bus.ReadBlockData(ctx_.devid, ctx_.TargetID, 0, ctx_.mem.bytes.data(), n, &status) != 0;
        }
        lock_.unlock();
        lastReadEpoch_ = epoch;
        ctx_.dxerr = status;
        if (ok) {
            errCount_ = 0;
            ++cycles_;
            // The next cycle overwrites the image, perhaps before the window has run this step.
            std::vector<std::uint8_t> copy(ctx_.mem.bytes.begin(), ctx_.mem.bytes.begin() + n);
            const std::uint8_t id = ctx_.TargetID;
            handOver().post([this, copy = std::move(copy), status, id, epoch] {
                host_.showLiveData(id, copy, status, epoch);
            });
        } else {
            // One good read sets the count back to 0. The 20th failure in a row still goes on; the
            // 21st is reported as the last and ends the loop.
            errCount_ = errCount_ + 1;
            const int failures = errCount_;
            const std::uint8_t id = ctx_.TargetID;
            handOver().post([this, status, id, failures, epoch] {
                host_.showReadFailed(id, status, failures, failures > kMaxFailures, epoch);
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ctx_.AutoUpdateInterval.load()));
    } while (!terminateRequested() && errCount_ <= kMaxFailures);
    // Synchronous, so the span can point straight into the image: the worker waits until the
    // window is done with it.
    handOver().runSync([this] {
        const auto n = static_cast<std::size_t>(ctx_.TotalByteNum.load());
        host_.showFinalData(ctx_.TargetID, std::span<const std::uint8_t>(ctx_.mem.bytes.data(), n), ctx_.dxerr,
                            lastReadEpoch_);
    });
    handOver().runSync([this] { host_.showAutoUpdateStopped(); });
}

}  // namespace korven::ops
