// The servo monitor window against a virtual bus: Start/Stop with the auto update, hide and show, and
// a jog that really moves the servo.
#include "app/gui/MonitorHostAdapter.h"
#include "tests/app/gui/WindowHarness.h"
#include "bus/binding/BusAccess.h"
#include "monitors/charts/RollingChart.h"
#include "monitors/servo/JogWheel.h"
#include "monitors/servo/ServoMonitor.h"

#include <QDir>
#include <QScreen>
#include <QTest>

#include <memory>

namespace korven::monitors::servo::test {

using korven::testsupport::VirtualBusProcess;
using korven::gui::test::WaitFor;
using korven::gui::test::WindowHarness;

// A main window with the servo monitor as its only monitor.
struct Rig {
    // Declaration order matters here: the host is built from the harness window and the form from
    // the host. C++ destroys them in reverse, so the form goes while the window still exists.
    WindowHarness h;
    gui::MonitorHostAdapter host{h.w()};
    TForm2 form{host};
    explicit Rig(gui::test::WindowSetup setup = {}) : h(setup) {
        // The form takes the first of six monitor slots; the other five stay null, so no other
        // monitor takes part in these tests.
        h->setMonitorWindows({&form, nullptr, nullptr, nullptr, nullptr, nullptr});
    }
    // This body runs before the members are destroyed, so the window drops its pointer to the form
    // before the form is gone.
    ~Rig() { h->setMonitorWindows({}); }

    // Port open at 1 Mbps, the device of `id` read: its table selected, edits allowed, the monitor shown.
    bool select(const VirtualBusProcess& bus, int id) {
        // A port that does not open ends the helper with false before the window's ID is touched.
        // The tests wrap the call in QVERIFY, so they stop there.
        if (!h.openPort(bus, 1000000)) return false;
        h->SetIDComboBox->setValue(id);
        h->ActionDXReadAll->trigger();
        // The two results checked here stand for a successful read: edits are allowed and the
        // monitor is on screen.
        return h->DoEdit && form.isVisible();
    }
    // Asks the device directly instead of the form, so a test can compare the two. The lock is
    // held for one transfer and released on return, which lets the monitor's own threads reach the
    // bus between polls.
    std::uint16_t readWord(int id, std::uint16_t address) {
        BusLockHold hold(h->busLock());
        std::uint16_t v = 0, status = 0;
        h->busEntries().ReadWordData(h->devid, static_cast<std::uint8_t>(id), address, &v, &status);
        return v;
    }
    void writeWord(int id, std::uint16_t address, std::uint16_t v) {
        BusLockHold hold(h->busLock());
        std::uint16_t status = 0;
        h->busEntries().WriteWordData(h->devid, static_cast<std::uint8_t>(id), address, v, &status);
    }
    // The four bytes arrive unsigned and the cast gives them their sign back: 0xFFFFFFFF becomes
    // -1. Goals of the Protocol 2.0 servo need this, as they can be negative.
    std::int32_t readLong(int id, std::uint16_t address) {
        BusLockHold hold(h->busLock());
        std::uint32_t v = 0;
        std::uint16_t status = 0;
        ReadBlock4(h->busEntries(), h->devid, static_cast<std::uint8_t>(id), address, v, status);
        return static_cast<std::int32_t>(v);
    }
    void writeByte(int id, std::uint16_t address, std::uint8_t v) {
        BusLockHold hold(h->busLock());
        std::uint16_t status = 0;
        h->busEntries().WriteByteData(h->devid, static_cast<std::uint8_t>(id), address, v, &status);
    }
    // Both checks are needed because a trend thread that has ended is kept until the next click,
    // and TrendRunning() still says true for it. The order matters too: ThreadTrend() is
    // dereferenced only once a thread is known to exist.
    bool running() const { return form.TrendRunning() && !form.ThreadTrend()->terminated(); }
};

// Qt Test runs the private slots in the order they are declared. Each builds its own Rig, but the
// virtual bus and its devices are shared, so a register changed in one slot is still changed in
// the next unless it is put back.
class ServoMonitorTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so one demo bus process serves the whole run.
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }

    // No bus is opened here, so the click has nothing to sample. Button text, trend thread and
    // auto update are checked separately because a half start could leave them disagreeing.
    void startWithThePortClosedStartsNothing() {
        Rig r;
        r.form.show();
        r.form.Button2Click();
        QCOMPARE(r.form.Button2->text(), QString("Start"));
        QVERIFY(!r.form.TrendRunning());
        QVERIFY(!r.h->AssignedMMThreadAutUpdate());
    }

    // The auto update ends: the next sample shows "Start"; Start again restarts both.
    void autoUpdateStopStopsTheMonitorAndStartRestartsBoth() {
        Rig r;
        QVERIFY(r.select(*bus_, 1));
        r.form.Button2Click();
        QCOMPARE(r.form.Button2->text(), QString("Stop"));
        QVERIFY(r.h->AssignedMMThreadAutUpdate());
        // Ten points in the present-position series show that samples really arrive before the
        // auto update is taken away.
        QVERIFY(WaitFor([&] { return r.form.Chart1->pointCount(1) >= 10; }, 5000));

        r.h->ActionAutoUpdateStop->trigger();
        // Read after the trigger, so an axis value above x can only come from a sample step that
        // ran with the auto update already ended.
        const std::int32_t x = r.form.xaxis;
        QVERIFY(WaitFor([&] { return r.form.xaxis > x; }, 2000));
        QCOMPARE(r.form.Button2->text(), QString("Start"));  // set by that very sample step
        QVERIFY(r.form.TrendRunning());                      // the stopped thread is kept ...
        QVERIFY(r.form.ThreadTrend()->terminated());

        r.form.Button2Click();  // ... until the next click, which starts both again
        QCOMPARE(r.form.Button2->text(), QString("Stop"));
        QVERIFY(r.h->AssignedMMThreadAutUpdate());
        QVERIFY(r.running());
        // Counted after the click, so five further points must come from the restarted thread. The
        // trace has to be short at this moment, since a series stops growing at kPointsKept.
        const int before = r.form.Chart1->pointCount(1);
        QVERIFY(WaitFor([&] { return r.form.Chart1->pointCount(1) > before + 5; }, 5000));

        r.form.Button2Click();  // Stop
        QCOMPARE(r.form.Button2->text(), QString("Start"));
        QVERIFY(!r.form.TrendRunning());
    }

    void hideAndShowStartFromZero() {
        Rig r;
        QVERIFY(r.select(*bus_, 1));
        r.form.Button2Click();
        QVERIFY(WaitFor([&] { return r.form.xaxis > 20; }, 5000));

        // Hiding goes through update(), the call that also ends the trend and clears axis, series
        // and label.
        r.form.update(&r.h.w(), false);
        QVERIFY(!r.form.isVisible());
        QVERIFY(!r.form.TrendRunning());
        QCOMPARE(r.form.xaxis, 0);
        for (int s = 0; s < r.form.Chart1->seriesCount(); ++s) QCOMPARE(r.form.Chart1->pointCount(s), 0);
        QCOMPARE(r.form.Label1->text(), QString("Jog:"));
        QCOMPARE(r.form.Button2->text(), QString("Start"));

        r.form.update(&r.h.w(), true);
        QVERIFY(r.form.isVisible());
        // Showing the window again does not resume the trend; it takes a click.
        r.form.Button2Click();
        QVERIFY(WaitFor([&] { return r.form.Chart1->pointCount(1) > 0; }, 5000));
        // The first run went past 20 on the axis, so a first point at 0 proves that the new run
        // does not carry on from the old one.
        QCOMPARE(r.form.Chart1->pointAt(1, 0).x(), 0.0);
    }

    // Moved past the corners of the virtual screen, the window stays 10 pixels inside; dragged by the
    // chart it follows the pointer.
    void keptOnTheVirtualScreen() {
        Rig r;
        r.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.form));
        const QRect screen = r.form.screen()->virtualGeometry();
        r.form.move(screen.left() - 500, screen.top() - 500);
        QCOMPARE(r.form.frameGeometry().topLeft(), screen.topLeft() + QPoint(10, 10));
        r.form.move(screen.right() + 900, screen.bottom() + 900);
        const QRect f = r.form.frameGeometry();
        // The edge is left plus width because QRect::right() is one pixel less. With a screen 1920
        // wide from 0 and a frame 400 wide, the window ends up at 1920 - 400 - 10 = 1510.
        QCOMPARE(f.topLeft(), QPoint(screen.left() + screen.width() - f.width() - 10,
                                     screen.top() + screen.height() - f.height() - 10));
        // Starts the drag well inside the screen, so that the 10 pixel margin does not alter the
        // distance. The pointer goes from (40, 40) to (60, 55), hence the expected shift of (20,
        // 15).
        r.form.move(100, 50);
        const QPoint start = r.form.pos();
        QWidget* plot = r.form.Chart1->plotSurface();
        QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseMove(plot, QPoint(60, 55));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(60, 55));
        QCOMPARE(r.form.pos(), start + QPoint(20, 15));
    }

    // Angle limits CW 100 > CCW 50: no control mode, no goal points; the other series scroll and keep
    // 200 points.
    void noModeNoGoalSeries() {
        Rig r;
        QVERIFY(r.select(*bus_, 2));
        // The limits are written behind the window's back; only the read that follows brings them
        // into the image from which the control mode is worked out.
        r.writeWord(2, 6, 100);
        r.writeWord(2, 8, 50);
        r.h->ActionDXReadAll->trigger();
        QCOMPARE(r.form.CurrentDXMode(), mdnone);
        r.form.Button2Click();
        // Waiting 20 steps past the 200 kept points makes sure that old points have had to be
        // dropped.
        QVERIFY(WaitFor([&] { return r.form.xaxis > TForm2::kPointsKept + 20; }, 15000));
        r.form.Button2Click();
        QCOMPARE(r.form.Chart1->pointCount(0), 0);
        for (int s = 1; s < 5; ++s) QCOMPARE(r.form.Chart1->pointCount(s), TForm2::kPointsKept);
        // A first point later than 0 tells scrolling apart from a series that merely stopped at
        // 200 points.
        QVERIFY(r.form.Chart1->pointAt(1, 0).x() > 0);
        // Puts back the full range 0 to 1023, which gives joint mode again, for later tests on the
        // same bus.
        r.writeWord(2, 6, 0);
        r.writeWord(2, 8, 1023);
    }

    // Held up on the wheel: the goal on the device rises and the servo follows; released: it stops.
    void jogMovesTheDevice() {
        Rig r;
        QVERIFY(r.select(*bus_, 1));
        const std::uint16_t goal0 = r.readWord(1, 30);
        const std::uint16_t present0 = r.readWord(1, 36);
        JogWheel* wheel = r.form.AdvSmoothJogWheel1;
        QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(wheel->width() / 2, 10));
        // The pull is 60 pixels upwards and ends at y = -50, outside the widget, so the wheel must
        // go on following a held button there.
        QTest::mouseMove(wheel, QPoint(wheel->width() / 2, 10 - 60));
        QVERIFY(r.form.wmd);
        // 41 % of a full turn; on an AX-12 a full turn is nearly the plain 100.
        const JogLimits ax12 = SetJogLimits(ServoGroup::Protocol1, r.h->MemMapInfo());
        QCOMPARE(r.form.jogvalue, 41.0 * FullDeflection(mdJoint, ax12) / JogWheel::kMaximum);
        // The wheel itself stands at 41, so a result strictly below that shows that the scaling by
        // the servo's range was applied.
        QVERIFY(r.form.jogvalue > 40.0 && r.form.jogvalue < 41.0);
        QVERIFY(r.form.JogRunning());
        QVERIFY(r.form.Label1->text().startsWith("Jog:[p]"));
        // The goal is awaited first and by more counts than the position after it, because the
        // servo trails the goal it is given.
        QVERIFY(WaitFor([&] { return r.readWord(1, 30) >= goal0 + 10; }, 5000));
        QVERIFY(WaitFor([&] { return r.readWord(1, 36) > present0 + 5; }, 5000));

        QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(wheel->width() / 2, 10 - 60));
        QCOMPARE(wheel->value(), 0.0);
        QCOMPARE(r.form.jogvalue, 0.0);
        // Gives a jog step already under way time to finish, so that the value read next is the
        // final one. The second wait then covers further steps that must write nothing.
        QTest::qWait(50);
        const std::uint16_t stopped = r.readWord(1, 30);
        QTest::qWait(200);
        QCOMPARE(r.readWord(1, 30), stopped);
        QVERIFY(r.form.JogRunning());  // idle, not ended
        QVERIFY(!r.form.ThreadJog()->terminated());
        r.writeWord(1, 30, goal0);
    }

    // An XM430-W350 (ID 12): in position mode the jog raises Goal Position and the traces follow the
    // moving servo; in velocity mode it drives Goal Velocity; in current mode there is no jog.
    void protocol2ServoJogsTheGoalOfItsMode() {
        constexpr int id = 12;
        constexpr std::uint16_t torque = 64, operatingMode = 11, goalVelocity = 104, goalPosition = 116;
        Rig r({.generation = 3});
        QVERIFY(r.select(*bus_, id));
        // A servo of this kind moves only with torque on, so without this write the goal could
        // rise while the present position stood still.
        r.writeByte(id, torque, 1);
        QCOMPARE(r.form.CurrentDXMode(), mdJoint);
        r.form.Button2Click();  // trend with the auto update
        QVERIFY(WaitFor([&] { return r.form.Chart1->pointCount(5) >= 10; }, 5000));  // Present PWM traced
        const std::int32_t goal0 = r.readLong(id, goalPosition);
        const int shown0 = r.form.Chart1->pointCount(1);
        const double present0 = r.form.Chart1->pointAt(1, shown0 - 1).y();

        JogWheel* wheel = r.form.AdvSmoothJogWheel1;
        const QPoint top(wheel->width() / 2, 10);
        QTest::mousePress(wheel, Qt::LeftButton, {}, top);
        QTest::mouseMove(wheel, top - QPoint(0, 60));
        QVERIFY(r.form.JogRunning());
        QVERIFY(r.form.Label1->text().startsWith("Jog:[p]"));
        QCOMPARE(r.form.Chart1->seriesTitle(0), QString("Goal Position"));
        QVERIFY(WaitFor([&] { return r.readLong(id, goalPosition) >= goal0 + 40; }, 5000));
        // The present-position trace follows the servo (percent of the position limits).
        QVERIFY(WaitFor(
            [&] {
                // The count is taken afresh on each poll because the trace keeps growing and only
                // its last point is the newest. With limits of 0 to 4095, a goal rise of 40 is
                // about 1 percent, so 0.5 leaves room for lag.
                const int n = r.form.Chart1->pointCount(1);
                return r.form.Chart1->pointAt(1, n - 1).y() > present0 + 0.5;
            },
            5000));
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, top - QPoint(0, 60));
        QTest::qWait(50);
        const std::int32_t stopped = r.readLong(id, goalPosition);
        QTest::qWait(200);
        QCOMPARE(r.readLong(id, goalPosition), stopped);
        r.form.Button2Click();  // Stop
        // Releasing the wheel only idles the jog thread. It is ended here so that no jog spans the
        // change of operating mode.
        r.form.StopJog();

        // Velocity mode: the wheel moves Goal Velocity.
        r.writeByte(id, torque, 0);
        // These servos accept a new operating mode only with torque off, hence the off, write, on
        // order around this line.
        r.writeByte(id, operatingMode, 1);
        r.writeByte(id, torque, 1);
        r.h->ActionDXReadAll->trigger();
        QCOMPARE(r.form.CurrentDXMode(), mdWheel);
        const std::int32_t speed0 = r.readLong(id, goalVelocity);
        QTest::mousePress(wheel, Qt::LeftButton, {}, top);
        QTest::mouseMove(wheel, top - QPoint(0, 60));
        QVERIFY(r.form.Label1->text().startsWith("Jog:[s]"));
        QCOMPARE(r.form.Chart1->seriesTitle(0), QString("Goal Speed"));
        QVERIFY(WaitFor([&] { return r.readLong(id, goalVelocity) > speed0 + 5; }, 5000));
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, top - QPoint(0, 60));
        r.form.StopJog();
        r.writeByte(id, torque, 0);

        // Current mode: no jog.
        r.writeByte(id, operatingMode, 0);
        r.h->ActionDXReadAll->trigger();
        QCOMPARE(r.form.CurrentDXMode(), mdnone);
        QTest::mousePress(wheel, Qt::LeftButton, {}, top);
        QTest::mouseMove(wheel, top - QPoint(0, 60));
        // This can hold only because StopJog() ended the velocity jog earlier; a jog left idle
        // would still count as running.
        QVERIFY(!r.form.JogRunning());
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, top - QPoint(0, 60));

        // Returns the shared device to position mode while its torque is still off, then clears
        // the speed the jog left in Goal Velocity.
        r.writeByte(id, operatingMode, 3);
        {
            // The inner block limits the lock to this single write, so it is free again before the
            // window is drawn for the screenshot.
            BusLockHold hold(r.h->busLock());
            std::uint16_t status = 0;
            WriteBlock4(r.h->busEntries(), r.h->devid, id, goalVelocity, 0, status);
        }
        if (const QByteArray dir = qgetenv("KORVEN_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(r.form.grab().save(QDir(dir).filePath("servo-protocol2.png")));
    }

    // The jog label reads whole for the widest goal it can show (a PRO position).
    void jogLabelHoldsTheWidestGoal() {
        Rig r;
        r.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.form));
        // The first value gives the longest text, "Jog:[p]-251000" with 14 characters. The others
        // are tried as well because pixel width depends on the digits and not just on their
        // number.
        for (const std::int32_t goal : {-251000, 250950, -32768, 1023}) {
            const QString text = QString::fromStdString(*JogLabel(mdJoint, goal));
            r.form.Label1->setText(text);
            // contentsRect() leaves out frame and margins, so the text is measured against the
            // room it really has. The window had to be exposed first for the layout to have set
            // that size.
            QVERIFY2(r.form.Label1->contentsRect().width() >= r.form.Label1->fontMetrics().horizontalAdvance(text),
                     qPrintable(text));
        }
        // The loop ends on 1023, so the widest text is set again for the screenshot.
        r.form.Label1->setText(QString::fromStdString(*JogLabel(mdJoint, -251000)));
        if (const QByteArray dir = qgetenv("KORVEN_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(r.form.grab().save(QDir(dir).filePath("servo-jog-label.png")));
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

}  // namespace korven::monitors::servo::test

int main(int argc, char** argv) {
    korven::gui::test::PrepareEnvironment();
    // The choice of platform plugin must stand before QApplication is constructed, which reads it.
    // A real display is used only when screenshots are wanted and one is available.
    if (!qEnvironmentVariableIsEmpty("KORVEN_SCREENSHOT_DIR") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // Declared after the application, so the test object and its bus process are destroyed first.
    korven::monitors::servo::test::ServoMonitorTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ServoMonitorTest.moc"
