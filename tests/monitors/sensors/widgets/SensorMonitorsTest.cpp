// The AX-S1 and SONAR3 monitors against the demo virtual bus: live traces from the memory image, and the
// SONAR3 detect-level slider, which writes to the device only while the monitor's thread exists.

#include "app/gui/MonitorHostAdapter.h"
#include "tests/app/gui/WindowHarness.h"

#include "monitors/charts/RollingChart.h"
#include "monitors/sensors/DetectLevelSlider.h"
#include "monitors/sensors/widgets/AxS1Monitor.h"
#include "monitors/sensors/widgets/SonarMonitor.h"

#include <QTest>

#include <memory>
#include <set>

namespace korven::monitors::sensors::test {
namespace {

using korven::testsupport::VirtualBusProcess;
using korven::gui::test::WaitFor;
using korven::gui::test::WindowHarness;

// Drives the two sensor monitors through their form controls and checks the effect on both the
// chart and the simulated device. A Session opens the port and reads a device so that the window
// has it selected, then a form is built on the session's host and started and stopped with
// Button2Click. deviceWord and setDeviceWord talk to the device itself under the bus lock, which
// lets the tests see what the slider really wrote. The tests share one bus process, so a level or
// fault set in one lasts into the next unless it is put back.
constexpr int kSonarId = 0;
constexpr int kAxS1Id = 100;

// The main window with the port open at `rate` and the device at `id` read (its table selected).
struct Session {
    WindowHarness h;
    // Takes the window from h, so it has to be declared after h; it is also destroyed before it.
    gui::MonitorHostAdapter host{h.w()};

    bool open(const VirtualBusProcess& bus, std::uint32_t rate, int id) {
        if (!h.openPort(bus, rate)) return false;
        h->SetIDComboBox->setValue(id);
        h->ActionDXReadAll->trigger();
        return h->DoEdit;
    }
    // Reads the word from the device, not from the window's memory image. A failed read gives -1,
    // which no 16-bit word can equal.
    int deviceWord(int address) {
        BusLockHold hold(host.busLock());
        std::uint16_t v = 0, status = 0;
        const bool ok = host.busEntries().ReadWordData(host.devid(), static_cast<std::uint8_t>(host.TargetID()),
                                                       static_cast<std::uint16_t>(address), &v, &status) != 0;
        return ok ? v : -1;
    }
    bool setDeviceWord(int address, int value) {
        BusLockHold hold(host.busLock());
        std::uint16_t status = 0;
        return host.busEntries().WriteWordData(host.devid(), static_cast<std::uint8_t>(host.TargetID()),
                                               static_cast<std::uint16_t>(address),
                                               static_cast<std::uint16_t>(value), &status) != 0;
    }
};

}  // namespace

class SensorMonitorsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualBusProcess> bus_;

private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }
    void cleanupTestCase() { bus_.reset(); }

    void sonarSliderWritesOnlyWhileTheThreadExists() {
        Session s;
        QVERIFY(s.open(*bus_, 57143, kSonarId));
        QVERIFY(s.setDeviceWord(36, 300));
        TForm4 f(s.host);
        f.show();
        // Position 0 stands for 1023, yet the device keeps 300 because no thread runs.
        f.ScrollBar1->setValue(0);
        QCOMPARE(s.deviceWord(36), 300);

        f.Button2Click();
        QVERIFY(f.TrendRunning());
        QCOMPARE(f.Button2->text(), QString("Stop"));
        QVERIFY(WaitFor([&] { return f.ScrollBar1->value() == 723; }, 5000));  // seeded: 1023 - 300
        QVERIFY(f.ScrollBar1->isEnabled());
        f.ScrollBar1->setValue(0);
        // Read back without waiting: the write has to be done by the time setValue returns.
        QCOMPARE(s.deviceWord(36), 1023);
        f.ScrollBar1->setValue(kSliderMaxPosition);
        QCOMPARE(s.deviceWord(36), 0);
        f.ScrollBar1->setValue(400);
        QCOMPARE(s.deviceWord(36), 623);

        // The distance trace lives while the slider is used.
        QVERIFY(WaitFor([&] { return f.Chart1->pointCount(0) >= 60; }, 10000));
        std::set<double> distances;
        for (int i = 0; i < f.Chart1->pointCount(0); ++i) {
            const QPointF p = f.Chart1->pointAt(0, i);
            QVERIFY(p.y() >= 0 && p.y() <= 9999);
            // X grows by exactly one per sample, so a point missing from the middle of the trace
            // would fail here.
            if (i > 0) QCOMPARE(p.x(), f.Chart1->pointAt(0, i - 1).x() + 1);
            distances.insert(p.y());
        }
        QVERIFY(distances.size() > 1);

        f.Button2Click();
        QVERIFY(!f.TrendRunning());
        // Position 900 would stand for 123, but the thread is gone, so the last written 623 stays.
        f.ScrollBar1->setValue(900);
        QCOMPARE(s.deviceWord(36), 623);
        f.hide();
        QCOMPARE(f.Chart1->pointCount(0), 0);
        QCOMPARE(f.xaxis, 0);
    }

    // A level beyond the bar's reach puts the bar at its top, and the moved bar writes 1023 back.
    void sonarSeedAboveTheBarIsWrittenBackAs1023() {
        Session s;
        QVERIFY(s.open(*bus_, 57143, kSonarId));
        QVERIFY(s.setDeviceWord(36, 3000));
        TForm4 f(s.host);
        f.show();
        f.Button2Click();
        // The level 3000 maps to position 0. The bar rests at 1023 before, so this is a real move,
        // and it writes detectLevelAt(0) = 1023.
        QVERIFY(WaitFor([&] { return f.ScrollBar1->value() == 0; }, 5000));
        QCOMPARE(s.deviceWord(36), 1023);
        f.Button2Click();
        // Put back with the thread stopped, since the bus process keeps the level for the tests
        // after this one.
        QVERIFY(s.setDeviceWord(36, 512));
    }

    // The device stops answering: the seed read fails and the slider is disabled, until a start whose read
    // succeeds.
    void sonarFailedSeedDisablesTheSlider() {
        Session s;
        QVERIFY(s.open(*bus_, 57143, kSonarId));
        TForm4 f(s.host);
        f.show();
        QVERIFY(bus_->control("fault 0 1 drop").find("ok") != std::string::npos);
        f.Button2Click();
        QVERIFY(WaitFor([&] { return !f.ScrollBar1->isEnabled(); }, 5000));
        // Button2Click toggles, so a click after the failed start has already ended the thread
        // would start it again.
        if (f.TrendRunning()) f.Button2Click();
        // Lifted before the next start so that its seed read succeeds, and because the fault would
        // outlast this test.
        QVERIFY(bus_->control("fault 0 1 none").find("ok") != std::string::npos);
        f.Button2Click();
        QVERIFY(f.TrendRunning());
        QVERIFY(WaitFor([&] { return f.ScrollBar1->isEnabled(); }, 5000));
        f.Button2Click();
    }

    void axs1ChartsSevenLiveTracesOnItsScale() {
        Session s;
        QVERIFY(s.open(*bus_, 1000000, kAxS1Id));
        TForm3 f(s.host);
        f.show();
        QCOMPARE(f.Chart1->seriesCount(), 7);
        QCOMPARE(f.Chart1->seriesTitle(6), QString("Sound Data"));
        f.Button2Click();
        QVERIFY(f.TrendRunning());
        QVERIFY(WaitFor([&] { return f.Chart1->pointCount(0) >= 150; }, 15000));
        for (int k = 0; k < 7; ++k) {
            const int n = f.Chart1->pointCount(k);
            // The traces grow together, so the wait on trace 0 has to hold for the others too; 200
            // is the most a trace may keep.
            QVERIFY(n >= 150 && n <= 200);
            for (int i = 0; i < n; ++i) {
                const double y = f.Chart1->pointAt(k, i).y();
                QVERIFY(y >= 0 && y <= 100);
            }
        }
        std::set<double> ir;
        for (int i = 0; i < f.Chart1->pointCount(0); ++i) ir.insert(f.Chart1->pointAt(0, i).y());
        QVERIFY2(ir.size() > 1, "the infrared reading moves");
        // Stopping the main window's auto update stops the monitor at its next sample.
        s.h->ActionAutoUpdateStop->trigger();
        // No click here: the label going back to Start shows that the monitor stopped by itself.
        QVERIFY(WaitFor([&] { return f.Button2->text() == "Start"; }, 2000));
        f.hide();
        QCOMPARE(f.Chart1->pointCount(0), 0);
        QCOMPARE(f.xaxis, 0);
    }
};

}  // namespace korven::monitors::sensors::test

int main(int argc, char** argv) {
    // QApplication takes its platform plugin from the environment, so this must come first.
    korven::gui::test::PrepareEnvironment();
    QApplication app(argc, argv);
    korven::monitors::sensors::test::SensorMonitorsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "SensorMonitorsTest.moc"
