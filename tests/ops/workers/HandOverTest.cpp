// The worker hand-over and the bus lock on their own: a stop from the window thread serves the worker's
// synchronous steps while it waits, queued steps of a disposed worker are dropped, the lock is re-entrant
// and the window thread can drop its whole hold.
#include "ops/core/BusLock.h"
#include "ops/workers/HandOver.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace korven;

namespace {

// A worker that runs a body given by the test.
class Worker : public ops::WorkerThread {
public:
    explicit Worker(std::function<void(Worker&)> body) : body_(std::move(body)) { start(); }
    ~Worker() override { stopAndWait(); }

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(Worker&)> body_;
};

}  // namespace

class HandOverTest : public QObject {
    Q_OBJECT
private slots:
    // The worker hands steps over without pause; the stop comes at any moment and still returns.
    void stopServesSynchronousSteps() {
        for (int delay : {0, 1, 3, 10}) {
            std::atomic<int> ran{0};
            auto w = std::make_unique<Worker>([&](Worker& self) {
                while (!self.terminateRequested()) self.handOver().runSync([&] { ++ran; });
                self.handOver().runSync([&] { ran += 1000; });  // the end step after the loop
            });
            QTest::qWait(delay);
            w.reset();  // request, wait, serve
            QVERIFY(ran.load() >= 1000);
        }
    }

    // Queued steps run later on the window thread, in order; those of a worker that is gone are dropped.
    void queuedStepsRunInOrderOrAreDropped() {
        std::vector<int> seen;
        {
            Worker w([&](Worker& self) {
                for (int i = 0; i < 50; ++i) self.handOver().post([&seen, i] { seen.push_back(i); });
            });
            w.waitFor();
            QVERIFY(seen.empty());  // nothing ran on the window thread yet
            QCoreApplication::processEvents();
            QCOMPARE(seen.size(), std::size_t{50});
            for (int i = 0; i < 50; ++i) QCOMPARE(seen[static_cast<std::size_t>(i)], i);
        }
        bool late = false;
        {
            Worker w([&](Worker& self) { self.handOver().post([&late] { late = true; }); });
            w.waitFor();
        }  // disposed before the window thread got to the step
        QCoreApplication::processEvents();
        QVERIFY(!late);
    }

    // A step handed over from the window thread itself runs at once, either way.
    void stepsOfTheWindowThreadRunAtOnce() {
        ops::HandOver h;
        int n = 0;
        QVERIFY(h.runSync([&] { ++n; }));
        h.post([&] { ++n; });
        QCOMPARE(n, 2);
    }

    void busLockIsReentrantAndReleasable() {
        BusLock lock;
        lock.lock();
        lock.lock();
        QVERIFY(lock.heldByCurrentThread());
        QVERIFY(!lock.waiting());
        std::atomic<bool> got{false};
        std::atomic<bool> triedEarly{false};
        std::thread other([&] {
            triedEarly = lock.tryLockFor(std::chrono::milliseconds(20));
            lock.unlock();  // not the holder: nothing happens
            lock.lock();    // waits for the window thread to let go
            got = true;
            lock.unlock();
        });
        QVERIFY(QTest::qWaitFor([&] { return lock.waiting(); }, 5000));  // the other thread waits its turn
        QVERIFY(lock.heldByCurrentThread());
        QVERIFY(!triedEarly.load());
        lock.unlock();
        QVERIFY(lock.heldByCurrentThread());  // one level left
        QVERIFY(!got.load());
        QCOMPARE(lock.releaseHoldOfCurrentThread(), 1);
        other.join();
        QVERIFY(got.load());
        QVERIFY(!lock.waiting());
        QCOMPARE(lock.releaseHoldOfCurrentThread(), 0);
        lock.unlock();  // a release without a hold changes nothing
        QVERIFY(lock.tryLockFor(std::chrono::milliseconds(1)));
        lock.unlock();
    }
};

QTEST_GUILESS_MAIN(HandOverTest)
#include "HandOverTest.moc"
