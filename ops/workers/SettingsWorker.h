#pragma once
// The worker of a settings save or restore: runs one piece of bus work on its own thread under the bus
// lock, through a port that moves the window's own port (each rate change runs on the window thread), and
// hands its progress and its end to the window thread. A stop request ends the work at its next step.

#include "HandOver.h"
#include "SettingsWorkerHost.h"

#include "ops/device/DevicePort.h"

#include <functional>

namespace korven::ops {

class SettingsWorker : public WorkerThread {
public:
    // Before each step; false when the work is to stop.
    using Progress = std::function<bool(std::size_t index, std::size_t count, const std::string& what)>;
    using Job = std::function<void(DevicePort& port, const Progress& progress)>;

    // Starts at once; the host outlives the worker.
    SettingsWorker(SettingsWorkerHost& host, Job job);
    ~SettingsWorker() override;

    // The bus lock was had and the job ran (to its end or to a stop).
    bool ran() const { return ran_.load(); }

protected:
    void Execute() override;

private:
    class WindowPort;

    SettingsWorkerHost& host_;
    BusLock& lock_;
    Job job_;
    std::atomic<bool> ran_{false};
};

}  // namespace korven::ops
