#pragma once
// Hand-over of a worker thread's steps to the window thread: run-and-wait (synchronous) or
// run-later (queued). Stopping a worker from the window thread waits for it while still running the
// steps it hands over synchronously, so the two threads never block each other. Queued steps of a
// worker that has been disposed of are dropped.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace korven::ops {

class HandOver : public QObject {
    Q_OBJECT
public:
    // Created on the window thread; steps run there.
    HandOver();
    ~HandOver() override;

    // Worker side. Returns false when the step was dropped because the hand-over is shut down.
    bool runSync(std::function<void()> step);
    void post(std::function<void()> step);

    // Window side: run the pending synchronous steps now.
    Q_INVOKABLE void serveSync();
    // Window side: run the oldest queued step.
    Q_INVOKABLE void runPosted();
    // Window side: wait until `finished` holds, serving synchronous steps meanwhile.
    void waitServing(const std::function<bool()>& finished);
    // Wakes a window thread that is waiting (the worker calls this when it ends).
    void wake();
    // Drops every later step (queued steps already posted are dropped when they come up).
    void shutDown();
    bool isShutDown() const { return !alive_->load(); }

private:
    struct SyncStep {
        std::function<void()> fn;
        bool done = false;
    };
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<SyncStep>> sync_;
    std::deque<std::function<void()>> posted_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread::id uiThread_;
};

// A worker thread: Execute() runs on its own thread; the owner requests termination and waits.
class WorkerThread {
public:
    WorkerThread();
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void start();
    void requestTerminate() { terminated_.store(true); }
    bool terminateRequested() const { return terminated_.load(); }
    bool finished() const { return finished_.load(); }
    // Window thread: request termination and wait, serving the worker's synchronous steps.
    void stopAndWait();
    // Window thread: wait for a worker that ends by itself.
    void waitFor();

    HandOver& handOver() { return *handOver_; }

protected:
    virtual void Execute() = 0;

private:
    std::unique_ptr<HandOver> handOver_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace korven::ops
