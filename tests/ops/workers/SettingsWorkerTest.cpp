// The settings worker with a recording host and no bus: its job runs under the bus lock, each rate change
// runs on the window thread and the port follows what the window reports, progress reaches the window
// thread before the end; a stop while another holder keeps the lock ends the worker without its job.
#include "ops/workers/SettingsWorker.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace korven;

namespace {

// Plays the window's side for the worker and records what it is told. The test polls events while
// the worker is still busy and the vector has no lock, so showJobProgress() and jobEnded() have to
// arrive on the window thread.
class RecordingHost : public ops::SettingsWorkerHost {
public:
    BusLock& busLock() override { return lock; }
    VarnelHandle handle() const override { return 7; }
    BusEntries busEntries() const override { return {}; }
    int generation() const override { return 2; }
    std::uint32_t userRate() const override { return rate; }
    bool changeRate(std::uint32_t r) override {
        // Noted before the rate is judged, so a refused change leaves its thread here too and the
        // job's two changes give two entries.
        rateThreads.push_back(std::this_thread::get_id());
        if (r > 4000000) return false;  // refused: the port stays
        rate = r;
        return true;
    }
    void showJobProgress(std::size_t index, std::size_t count, const std::string& what) override {
        events.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + what);
    }
    void jobEnded() override { events.push_back("ended"); }

    BusLock lock;
    std::uint32_t rate = 1000000;
    std::vector<std::thread::id> rateThreads;
    std::vector<std::string> events;
};

}  // namespace

class SettingsWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void jobRunsUnderTheLockAndMovesThePortOnTheWindowThread() {
        RecordingHost host;
        std::atomic<bool> lockHeld{false};
        std::vector<std::uint32_t> seen;
        std::vector<bool> accepted;
        ops::SettingsWorker worker(host, [&](ops::DevicePort& port, const ops::SettingsWorker::Progress& step) {
            // Has to be asked inside the job, because the answer depends on the calling thread.
            lockHeld = host.lock.heldByCurrentThread();
            seen.push_back(port.rate());
            step(0, 2, "first");
            accepted.push_back(port.setRate(57600));
            seen.push_back(port.rate());
            step(1, 2, "second");
            accepted.push_back(port.setRate(9000000));
            seen.push_back(port.rate());
        });
        // Waiting this way keeps the event loop turning, so steps handed to this thread get to
        // run; waitFor() alone would leave posted ones in the queue.
        QVERIFY(QTest::qWaitFor([&] { return !host.events.empty() && host.events.back() == "ended"; }, 5000));
        worker.waitFor();
        QVERIFY(worker.ran());
        QVERIFY(lockHeld);
        QVERIFY(host.lock.tryLockFor(std::chrono::milliseconds(0)));  // released at the end
        host.lock.unlock();
        // The port starts at the host's 1000000, follows the accepted 57600 and stays there when
        // 9000000 is refused for being above 4000000.
        QCOMPARE(seen, (std::vector<std::uint32_t>{1000000, 57600, 57600}));
        QCOMPARE(accepted, (std::vector<bool>{true, false}));
        QCOMPARE(host.rateThreads.size(), std::size_t{2});
        for (const std::thread::id t : host.rateThreads) QCOMPARE(t, std::this_thread::get_id());
        QCOMPARE(host.events, (std::vector<std::string>{"0/2 first", "1/2 second", "ended"}));
    }

    void stopWhileTheLockIsHeldElsewhere() {
        RecordingHost host;
        std::atomic<bool> locked{false};
        std::promise<void> release;
        std::thread holder([&, released = release.get_future()] {
            BusLockHold hold(host.lock);
            locked = true;
            released.wait();
        });
        // The lock has to be taken before the worker exists, or the worker could get it first and
        // run its job.
        QVERIFY(QTest::qWaitFor([&] { return locked.load(); }, 2000));
        bool jobRan = false;
        {
            ops::SettingsWorker worker(host, [&](ops::DevicePort&, const ops::SettingsWorker::Progress&) { jobRan = true; });
            // Long enough for a worker that did not wait for the lock to end, which the next check
            // would catch.
            QTest::qWait(120);
            QVERIFY(!worker.finished());
            // The holder lets go only at set_value() further down, so this returns only if the
            // worker gives up its wait for the lock.
            worker.stopAndWait();
            QVERIFY(!worker.ran());
        }
        QVERIFY(!jobRan);
        release.set_value();
        holder.join();
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SettingsWorkerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "SettingsWorkerTest.moc"
