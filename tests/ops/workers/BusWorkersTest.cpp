// The scan and auto-update workers on their own: a recording host in place of the window, the real bus
// library and the virtual bus program. What the host sees, in which order, and that a stop ends a worker
// at any moment, also while the window thread holds the bus lock.
#include "ops/workers/TMMThreadAutoUpdate.h"
#include "ops/workers/TMMThreadScan.h"
#include "tests/support/VirtualBusProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace korven;
using korven::testsupport::VirtualBusProcess;

namespace korven::ops::test {
namespace {

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QStringList texts(const std::vector<DeviceListRow>& rows) {
    QStringList out;
    for (const DeviceListRow& r : rows) out << QString::fromStdString(r.id + " " + r.model + " " + r.rate);
    return out;
}

// Reply allowance: every silent ping of a pass waits it out, yet a loaded machine must not make the virtual
// devices miss their turn; a slow (sanitizer) build can give a longer one in KORVEN_SCAN_TEST_OFFSET_MS.
const int replyAllowanceMs = [] {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("KORVEN_SCAN_TEST_OFFSET_MS", &ok);
    return ok ? v : 30;
}();

// The port session a host hands to its worker: generation 1 on the virtual bus at 1000000 bps.
struct Session {
    BusLibrary lib;
    VarnelHandle handle = 0;
    std::uint32_t rate = 1000000;

    bool open(const VirtualBusProcess& bus) {
        BusLibrary::setSearchFolder(KORVEN_BIN_DIR);
        const BusVariant v = BusVariantFor(1);
        if (!lib.load(v.baseName, v.prefix)) return false;
        handle = lib.entries().OpenPort(bus.ptyPath().c_str(), rate);
        if (handle != 0) lib.entries().SetTimeOutOffset(handle, replyAllowanceMs);
        return handle != 0;
    }
    ~Session() {
        if (handle != 0) lib.entries().ClosePort(handle);
    }
};

// Runs one sweep position: the port stays usable for the start's and the first pass's rate only.
class RecordingScanHost : public ScanHost {
public:
    explicit RecordingScanHost(Session& s) : s_(s) {}
    std::vector<std::string> events;
    std::vector<DeviceListRow> rows;

    void showScanBusy(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    VarnelHandle handle() const override { return s_.handle; }
    BusEntries busEntries() const override { return s_.lib.entries(); }
    int generation() const override { return 1; }
    bool advancedPing() const override { return advanced; }
    std::string rateText() const override { return "1000000"; }
    std::uint32_t maxRate() const override { return 3000000; }
    bool over3M() const override { return false; }
    std::uint32_t userRate() const override { return s_.rate; }
    bool portActive() override { return rateChanges_ < 2; }
    bool scanActive() override { return true; }
    bool changeRate(std::uint32_t rate) override {
        ++rateChanges_;
        events.push_back("rate " + std::to_string(rate));
        s_.rate = rate;
        return s_.lib.entries().SetBaudrate(s_.handle, rate) != 0;
    }
    void showScanStarted() override { events.push_back("started"); }
    void releaseScanButton() override { events.push_back("released"); }
    void showProgress(int) override { events.push_back("progress"); }
    void showStatus(std::uint16_t) override {}
    void showSending() override {}
    void addDevice(const DeviceListRow& row) override { rows.push_back(row); }
    void heardOtherGeneration(const DeviceListRow& row, int g) override {
        events.push_back("other " + row.id + " " + std::to_string(g));
    }
    void warnLater(const std::string& text) override { events.push_back("warn " + text); }
    void scanEnded() override { events.push_back("ended"); }

    bool advanced = false;

private:
    Session& s_;
    int rateChanges_ = 0;
};

class RecordingAutoUpdateHost : public AutoUpdateHost {
public:
    explicit RecordingAutoUpdateHost(Session& s) : s_(s) {}
    std::vector<std::string> events;
    std::uint8_t target = 1;
    int liveReads = 0;
    std::uint16_t liveModel = 0;
    BusLock lock;
    DeviceEpoch epoch;
    std::vector<std::pair<int, bool>> failures;  // each failed read: its count and whether the worker gave up

    BusLock& busLock() override { return lock; }
    const DeviceEpoch& deviceEpoch() override { return epoch; }
    bool portActive() override { return true; }
    VarnelHandle handle() const override { return s_.handle; }
    BusEntries busEntries() const override { return s_.lib.entries(); }
    std::uint8_t targetId() const override { return target; }
    int updateInterval() const override { return 5; }
    int tableSize() const override { return tableSize_; }
    int generation() const override { return 1; }
    std::uint16_t deviceType() const override { return deviceType_; }
    TFactoryDefault factoryDefault() const override { return {}; }
    const TDXAXRXMemoryMap& deviceImage() const override { return image_; }
    void selectControlTable(std::uint16_t model) override {
        events.push_back("table " + std::to_string(model));
        deviceType_ = model;
        tableSize_ = 50;
    }
    void showAutoUpdateRunning() override { events.push_back("running"); }
    void showAutoUpdateStopped() override { events.push_back("stopped"); }
    void showSending() override {}
    void showStatus(std::uint16_t) override {}
    void showReadFailed(std::uint8_t, std::uint16_t, int count, bool gaveUp, std::uint64_t) override {
        failures.emplace_back(count, gaveUp);
    }
    void showLiveData(std::uint8_t, std::span<const std::uint8_t> bytes, std::uint16_t, std::uint64_t) override {
        ++liveReads;
        liveModel = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }
    void showFinalData(std::uint8_t, std::span<const std::uint8_t> bytes, std::uint16_t, std::uint64_t) override {
        events.push_back("final " + std::to_string(bytes.size()));
    }

private:
    Session& s_;
    int tableSize_ = 5;
    std::uint16_t deviceType_ = 0;
    TDXAXRXMemoryMap image_;
};

}  // namespace

class BusWorkersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // IDs 1 and 2 at 1000000 bps, ID 3 at 57143 bps.
        bus_ = std::make_unique<VirtualBusProcess>(
            VirtualBusProcess::deviceArgs({"MX-28:1:1:1", "MX-28:2:1:1", "MX-28:3:34:1"}));
        QVERIFY(bus_->started());
    }
    void cleanupTestCase() { bus_.reset(); }

    // One pass at the start rate lists the devices that run at it, then the worker ends by itself and asks
    // the window to stop it.
    void scanOnePass_data() {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("plain") << false;
        QTest::newRow("advanced") << true;
    }
    void scanOnePass() {
        QFETCH(bool, advanced);
        Session s;
        QVERIFY(s.open(*bus_));
        RecordingScanHost host(s);
        host.advanced = advanced;
        auto worker = std::make_unique<TMMThreadScan>(host);
        QVERIFY(waitFor([&] { return !host.events.empty() && host.events.back() == "ended"; }, 20000));
        QVERIFY(worker->finished());
        worker.reset();
        const std::vector<std::string> expected{"busy",     "started", "rate 1000000", "rate 1000000",
                                                "progress", "ended",   "idle"};
        QCOMPARE(host.events, expected);
        QCOMPARE(texts(host.rows), QStringList({"1 MX-28 1000000", "2 MX-28 1000000"}));
    }

    // A stop that comes before the start step has run: the step sets nothing up and no end is asked for.
    void scanStoppedBeforeItsStart() {
        Session s;
        QVERIFY(s.open(*bus_));
        RecordingScanHost host(s);
        auto worker = std::make_unique<TMMThreadScan>(host);
        worker.reset();
        QCoreApplication::processEvents();
        const std::vector<std::string> expected{"busy", "idle"};
        QCOMPARE(host.events, expected);
    }

    // The worker reads under the bus lock: while the window thread holds it no read completes, and a stop
    // still ends the worker, after its last image and its button step.
    void autoUpdateWaitsForTheLockAndStops() {
        Session s;
        QVERIFY(s.open(*bus_));
        RecordingAutoUpdateHost host(s);
        auto worker = std::make_unique<TMMThreadAutoUpdate>(host);
        QVERIFY(waitFor([&] { return worker->cycles() > 3; }, 5000));
        QCOMPARE(host.events, (std::vector<std::string>{"running", "table 29"}));
        QVERIFY(waitFor([&] { return host.liveReads > 3; }, 2000));
        QCOMPARE(host.liveModel, std::uint16_t{29});

        host.lock.lock();
        const std::int64_t held = worker->cycles();
        waitFor([] { return false; }, 200);
        QVERIFY(worker->cycles() <= held + 1);  // a read may have released the lock just before
        worker.reset();
        host.lock.unlock();
        QCOMPARE(host.events, (std::vector<std::string>{"running", "table 29", "final 50", "stopped"}));
    }

    // A device that does not answer: the worker gives up after kMaxFailures + 1 failed reads in a row.
    void autoUpdateGivesUp() {
        Session s;
        QVERIFY(s.open(*bus_));
        RecordingAutoUpdateHost host(s);
        host.target = 9;
        auto worker = std::make_unique<TMMThreadAutoUpdate>(host);
        QVERIFY(waitFor([&] { return worker->finished(); }, 10000));
        QCOMPARE(worker->AutoUpdateErrCount(), TMMThreadAutoUpdate::kMaxFailures + 1);
        QCOMPARE(worker->cycles(), std::int64_t{0});
        QCOMPARE(host.liveReads, 0);
        QCOMPARE(host.events, (std::vector<std::string>{"running", "final 5", "stopped"}));
        // Each failure is told with its count; the last one says the worker gave up.
        QVERIFY(waitFor([&] { return host.failures.size() == TMMThreadAutoUpdate::kMaxFailures + 1; }, 2000));
        QCOMPARE(host.failures.front(), (std::pair<int, bool>{1, false}));
        QCOMPARE(host.failures.back(), (std::pair<int, bool>{TMMThreadAutoUpdate::kMaxFailures + 1, true}));
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

}  // namespace korven::ops::test

QTEST_GUILESS_MAIN(korven::ops::test::BusWorkersTest)
#include "BusWorkersTest.moc"
