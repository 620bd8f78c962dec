/*
 * Polls a table of devices over a bus it shares with other users, and reports to the window in
 * queued steps. The devices are first read one by one into a table that lives inside Execute; one
 * that fails its setup is left out, and the loop starts only if the table is not empty. Each turn
 * of the loop then does one queued request or one refresh under the bus lock. Requests arrive
 * through a mutex-guarded queue and settings through atomics, so the table itself stays with the
 * worker thread.
 */
#include "RobotViewWorker.h"

#include "bus/trace/TraceOrigin.h"
#include "ops/core/ServoInstructions.h"

#include <optional>
#include <thread>

namespace korven::ops {

// intervalMs_ is taken from setup_ because the parameter has been moved from by then, which relies
// on setup_ being declared first. The thread starts last, once the members it uses exist.
RobotViewWorker::RobotViewWorker(BusLock& lock, RobotViewSetup setup, RobotViewCallbacks callbacks)
    : lock_(lock), setup_(std::move(setup)), callbacks_(std::move(callbacks)), intervalMs_(setup_.intervalMs) {
    start();
}

// Stopped here, while the queue, the callbacks and this class's Execute still exist; in the base
// destructor they would be gone.
RobotViewWorker::~RobotViewWorker() { stopAndWait(); }

void RobotViewWorker::torqueOffAll() {
    std::lock_guard l(requestsMutex_);
    // Before anything else that waits.
    requests_.push_front({RobotViewActionResult::Kind::TorqueOff, {}});
}

void RobotViewWorker::torqueOn(std::vector<int> ids) {
    std::lock_guard l(requestsMutex_);
    requests_.push_back({RobotViewActionResult::Kind::TorqueOn, std::move(ids)});
}

void RobotViewWorker::reboot(std::vector<int> ids) {
    std::lock_guard l(requestsMutex_);
    requests_.push_back({RobotViewActionResult::Kind::Reboot, std::move(ids)});
}

// On true the caller holds the lock and must release it; on false a stop was requested and nothing
// is held.
bool RobotViewWorker::lockBus() {
    // The window thread may hold the lock (an open cell edit) while it waits for this worker to stop.
    while (!lock_.tryLockFor(std::chrono::milliseconds(20)))
        if (terminateRequested()) return false;
    return true;
}

RobotViewActionResult RobotViewWorker::run(RobotViewTable& table, const Request& request) {
    RobotViewActionResult result;
    result.kind = request.kind;
    // A failure does not end the round, and status keeps the first non-zero failure status. With
    // ids 3, 5 and 7 where 5 fails: packets is 3, failed holds 5, ok is false. An empty list gives
    // ok with 0 packets.
    if (request.kind == RobotViewActionResult::Kind::Reboot) {
        result.ok = true;
        for (const int id : request.ids) {
            ++result.packets;
            const ServoInstructionResult r = RebootServo(setup_.bus, setup_.handle, static_cast<std::uint8_t>(id));
            if (!r.ok) {
                result.ok = false;
                result.failed.push_back(id);
                if (result.status == 0) result.status = r.status;
            }
        }
        return result;
    }
    const bool on = request.kind == RobotViewActionResult::Kind::TorqueOn;
    // Torque off ignores the request's ids, which torqueOffAll leaves empty, and covers the whole
    // table.
    const std::vector<TorqueTarget> targets = on ? table.torqueTargets(request.ids) : table.allTorqueTargets();
    const TorqueSwitchResult r = SwitchTorque(setup_.bus, setup_.handle, setup_.generation, targets, on);
    result.ok = r.sent;
    result.packets = r.packets;
    result.status = r.status;
    return result;
}

void RobotViewWorker::Execute() {
    const trace::TraceOriginScope origin("robot view");  // for the packet trace
    RobotViewTable table(setup_.bus, setup_.handle, setup_.generation, setup_.over3m, setup_.rate);
    std::vector<std::string> leftOut;
    for (const RobotViewDevice& device : setup_.devices) {
        if (terminateRequested()) return;
        if (!lockBus()) return;
        try {
            table.addDevice(device);
        } catch (const WatchSetupError& e) {
            leftOut.push_back(e.what());
        }
        // Also reached after a caught setup error. Releasing after each device lets other bus
        // users in between two reads.
        lock_.unlock();
    }
    handOver().post([this, columns = table.csvColumns(), leftOut = std::move(leftOut)]() mutable {
        if (callbacks_.ready) callbacks_.ready(std::move(columns), std::move(leftOut));
    });
    if (table.size() == 0) return;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    // Set back by one period, so that the first refresh is shown at once.
    Clock::time_point shown = start - kShowPeriod;
    std::vector<RobotViewRow> rows;
    bool unshown = false;
    const auto show = [&] {
        // The step carries its own copy of the rows, since the worker may refresh them before the
        // window runs it.
        handOver().post([this, rows, t = std::chrono::duration<double>(Clock::now() - start).count(),
                         n = refreshes_.load()] {
            if (callbacks_.refreshed) callbacks_.refreshed(rows, t, n);
        });
        shown = Clock::now();
        unshown = false;
    };
    while (!terminateRequested()) {
        std::optional<Request> request;
        {
            std::lock_guard l(requestsMutex_);
            if (!requests_.empty()) {
                request = std::move(requests_.front());
                requests_.pop_front();
            }
        }
        if (!lockBus()) break;
        if (request) {
            const RobotViewActionResult result = run(table, *request);
            lock_.unlock();
            handOver().post([this, result] {
                if (callbacks_.actionDone) callbacks_.actionDone(result);
            });
            // Rebooted devices answer again once they have restarted.
            if (request->kind == RobotViewActionResult::Kind::Reboot) std::this_thread::sleep_for(kRestartPause);
            // Back to the queue first: several waiting requests go out one after another before
            // the next refresh.
            continue;
        }
        table.setNumbers(numbers_.load());
        rows = table.refresh(std::chrono::duration<double>(Clock::now() - start).count());
        // Asked before the release, after which the answer could already have changed.
        const bool waiting = lock_.waiting();
        lock_.unlock();
        refreshes_.fetch_add(1);
        unshown = true;
        if (Clock::now() - shown >= kShowPeriod) show();
        const int interval = intervalMs_.load();
        if (interval > 0) {
            next += std::chrono::milliseconds(interval);
            const auto now = Clock::now();
            // A late cycle is not made up for by a burst. With an interval of 100 ms and a first
            // refresh ending at 250 ms, next moves from 100 to 250 and the following one is due at
            // 350.
            if (next < now) next = now;
            // Sleeps in short steps, so that a stop or an action is not kept waiting for a long interval.
            while (!terminateRequested() && Clock::now() < next) {
                {
                    std::lock_guard l(requestsMutex_);
                    if (!requests_.empty()) break;
                }
                std::this_thread::sleep_for(std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(20)));
            }
        } else if (waiting) {
            // Another part of the program waits for the bus: it takes its turn before the next refresh.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    if (unshown) show();
}

}  // namespace korven::ops
