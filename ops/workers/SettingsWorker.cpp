#include "SettingsWorker.h"
#include "bus/trace/TraceOrigin.h"

#include <chrono>

namespace korven::ops {

// The window's port as the backup core sees it: the library entries and handle copied at the start, each
// rate change handed to the window thread.
class SettingsWorker::WindowPort final : public DevicePort {
public:
    explicit WindowPort(SettingsWorker& worker) : worker_(worker) {}

    void copySession() {
        SettingsWorkerHost& h = worker_.host_;
        bus_ = h.busEntries();
        handle_ = h.handle();
        generation_ = h.generation();
        rate_ = h.userRate();
    }

    const BusEntries& bus() const override { return bus_; }
    VarnelHandle handle() const override { return handle_; }
    int generation() const override { return generation_; }
    std::uint32_t rate() const override { return rate_; }
    bool setRate(std::uint32_t rate) override {
        bool ok = false;
        worker_.handOver().runSync([&] {
            ok = worker_.host_.changeRate(rate);
            rate_ = worker_.host_.userRate();
        });
        return ok;
    }

private:
    SettingsWorker& worker_;
    BusEntries bus_;
    VarnelHandle handle_ = 0;
    int generation_ = 1;
    std::uint32_t rate_ = 0;
};

SettingsWorker::SettingsWorker(SettingsWorkerHost& host, Job job)
    : host_(host), lock_(host.busLock()), job_(std::move(job)) {
    start();
}

SettingsWorker::~SettingsWorker() { stopAndWait(); }

void SettingsWorker::Execute() {
    const trace::TraceOriginScope origin("backup");  // for the packet trace
    WindowPort port(*this);
    handOver().runSync([&] { port.copySession(); });
    // Another holder (an edit, a monitor) finishes first; a stop meanwhile ends the wait.
    bool locked = false;
    while (!locked && !terminateRequested()) locked = lock_.tryLockFor(std::chrono::milliseconds(50));
    if (locked) {
        const Progress progress = [this](std::size_t index, std::size_t count, const std::string& what) {
            if (terminateRequested()) return false;
            handOver().post([this, index, count, what] { host_.showJobProgress(index, count, what); });
            return true;
        };
        try {
            job_(port, progress);
        } catch (...) {
        }
        lock_.unlock();
        ran_ = true;
    }
    handOver().post([this] { host_.jobEnded(); });
}

}  // namespace korven::ops
