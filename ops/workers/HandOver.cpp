#include "HandOver.h"

#include <QMetaObject>
#include <QThread>

#include <sys/prctl.h>

namespace korven::ops {

HandOver::HandOver() : uiThread_(std::this_thread::get_id()) {}

HandOver::~HandOver() { shutDown(); }

bool HandOver::runSync(std::function<void()> step) {
    if (!alive_->load()) return false;
    if (std::this_thread::get_id() == uiThread_) {
        step();  // a step issued from the window thread itself runs at once
        return true;
    }
    auto s = std::make_shared<SyncStep>();
    s->fn = std::move(step);
    {
        std::lock_guard l(m_);
        sync_.push_back(s);
    }
    cv_.notify_all();
    QMetaObject::invokeMethod(this, "serveSync", Qt::QueuedConnection);
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return s->done || !alive_->load(); });
    return s->done;
}

void HandOver::post(std::function<void()> step) {
    if (!alive_->load()) return;
    if (std::this_thread::get_id() == uiThread_) {
        step();
        return;
    }
    // The step waits in this object's own queue; the window thread's event only says "run the next one", so
    // every byte a step carries passes from thread to thread under this object's mutex.
    {
        std::lock_guard l(m_);
        posted_.push_back(std::move(step));
    }
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void HandOver::runPosted() {
    std::function<void()> step;
    {
        std::lock_guard l(m_);
        if (posted_.empty()) return;
        step = std::move(posted_.front());
        posted_.pop_front();
    }
    if (!alive_->load()) return;
    try {
        step();
    } catch (...) {
    }
}

void HandOver::serveSync() {
    for (;;) {
        std::shared_ptr<SyncStep> s;
        {
            std::lock_guard l(m_);
            if (sync_.empty()) return;
            s = sync_.front();
            sync_.pop_front();
        }
        try {
            s->fn();
        } catch (...) {
        }
        {
            std::lock_guard l(m_);
            s->done = true;
        }
        cv_.notify_all();
    }
}

void HandOver::waitServing(const std::function<bool()>& finished) {
    for (;;) {
        serveSync();
        std::unique_lock l(m_);
        if (finished()) return;
        cv_.wait_for(l, std::chrono::milliseconds(20), [&] { return !sync_.empty() || finished(); });
        if (finished() && sync_.empty()) return;
    }
}

void HandOver::wake() {
    { std::lock_guard l(m_); }
    cv_.notify_all();
}

void HandOver::shutDown() {
    alive_->store(false);
    {
        std::lock_guard l(m_);
        for (auto& s : sync_) s->done = false;
        sync_.clear();
        posted_.clear();
    }
    cv_.notify_all();
}

WorkerThread::WorkerThread() : handOver_(std::make_unique<HandOver>()) {}

WorkerThread::~WorkerThread() {
    requestTerminate();
    if (thread_.joinable()) {
        handOver_->waitServing([this] { return finished(); });
        thread_.join();
    }
    handOver_->shutDown();
}

void WorkerThread::start() {
    thread_ = std::thread([this] {
        // The workers pause for a few milliseconds between bus transactions; a narrow timer slack keeps
        // those pauses close to what they ask for (the default lets every sleep run 50 us long or more).
        (void)::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
        try {
            Execute();
        } catch (...) {
        }
        finished_.store(true);
        handOver_->wake();
    });
}

void WorkerThread::stopAndWait() {
    requestTerminate();
    waitFor();
}

void WorkerThread::waitFor() {
    if (!thread_.joinable()) return;
    handOver_->waitServing([this] { return finished(); });
    thread_.join();
}

}  // namespace korven::ops
