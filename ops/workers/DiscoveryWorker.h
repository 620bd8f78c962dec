#pragma once
// The worker of the window's "Find Devices..." and "Assign IDs..." dialogs: runs one job on its own
// thread; the job posts what it finds to the window thread and watches the cancel flag, which the
// window sets to end it early.

#include "HandOver.h"

#include <atomic>
#include <functional>

namespace korven::ops {

class DiscoveryWorker : public WorkerThread {
public:
    using Job = std::function<void(DiscoveryWorker&)>;
    explicit DiscoveryWorker(Job job) : job_(std::move(job)) {}
    // Cancels the job and waits for it.
    ~DiscoveryWorker() override;

    void cancel();
    const std::atomic<bool>& cancelFlag() const { return cancel_; }
    // Worker side: `step` runs on the window thread later (dropped once the worker is gone).
    void post(std::function<void()> step) { handOver().post(std::move(step)); }

protected:
    void Execute() override { job_(*this); }

private:
    Job job_;
    std::atomic<bool> cancel_{false};
};

}  // namespace korven::ops
