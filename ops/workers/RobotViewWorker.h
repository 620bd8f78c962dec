#pragma once
// The worker of the "Robot View" window: reads every device once, then refreshes the table by group reads
// as fast as the bus allows or at a chosen interval, each refresh under the bus lock, so that the auto
// update and the monitors keep their turns. Torque switches and reboots the window asks for go out between
// two refreshes. Results reach the window thread through the hand-over, at most kShowPeriod apart (the
// last refresh before the worker ends always does).

#include "HandOver.h"

#include "ops/core/BusLock.h"
#include "ops/watch/RobotViewTable.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace korven::ops {

struct RobotViewSetup {
    BusEntries bus;
    VarnelHandle handle = 0;
    int generation = 1;
    bool over3m = false;
    std::uint32_t rate = 0;
    std::vector<RobotViewDevice> devices;
    int intervalMs = 0;  // 0: as fast as the bus allows
};

// What became of an action.
struct RobotViewActionResult {
    enum class Kind { TorqueOff, TorqueOn, Reboot };
    Kind kind = Kind::TorqueOff;
    bool ok = false;
    std::size_t packets = 0;
    std::vector<int> failed;  // devices that refused or did not answer (reboot)
    std::uint16_t status = 0;
};

// Called on the window thread.
struct RobotViewCallbacks {
    // The devices read whole (in the order of the setup), those left out with why.
    std::function<void(std::vector<CsvColumn> columns, std::vector<std::string> leftOut)> ready;
    std::function<void(const std::vector<RobotViewRow>& rows, double seconds, long long refreshes)> refreshed;
    std::function<void(const RobotViewActionResult& result)> actionDone;
};

class RobotViewWorker final : public WorkerThread {
public:
    static constexpr std::chrono::milliseconds kShowPeriod{100};
    // A device that restarts after a reboot is read again this long after it.
    static constexpr std::chrono::milliseconds kRestartPause{500};

    // Starts at once; `lock` and the callbacks' targets outlive the worker.
    RobotViewWorker(BusLock& lock, RobotViewSetup setup, RobotViewCallbacks callbacks);
    ~RobotViewWorker() override;

    void setIntervalMs(int ms) { intervalMs_.store(ms); }
    // The values of a recording taken with each refresh (RobotViewRow::numbers).
    void setNumbers(bool on) { numbers_.store(on); }
    // Queued for the next turn between two refreshes.
    void torqueOffAll();
    void torqueOn(std::vector<int> ids);
    void reboot(std::vector<int> ids);

    long long refreshes() const { return refreshes_.load(); }

protected:
    void Execute() override;

private:
    struct Request {
        RobotViewActionResult::Kind kind;
        std::vector<int> ids;
    };
    bool lockBus();
    RobotViewActionResult run(RobotViewTable& table, const Request& request);

    BusLock& lock_;
    RobotViewSetup setup_;
    RobotViewCallbacks callbacks_;
    std::atomic<int> intervalMs_;
    std::atomic<long long> refreshes_{0};
    std::atomic<bool> numbers_{false};
    std::mutex requestsMutex_;
    std::deque<Request> requests_;
};

}  // namespace korven::ops
