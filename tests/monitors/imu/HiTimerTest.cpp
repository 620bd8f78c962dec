/*
 * Checks the timer that drives the attitude view: which intervals it accepts, when it is armed,
 * and what happens to ticks while a handler is busy, fails or removes itself. The handlers run
 * from the event loop that the QTRY and qWait calls spin, so counters need no locking. Waits use
 * generous limits and lower bounds because real tick times vary with the load of the machine.
 */
#include "monitors/imu/HiTimer.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace korven::monitors::imu::test {

class HiTimerTest : public QObject {
    Q_OBJECT
private slots:
    // An interval of zero or outside the limits becomes 1000 and is not moved to the nearest
    // limit: with limits 10 to 100, 9 and 101 both give 1000, although 1000 is itself above the
    // maximum. Both ends are accepted.
    void intervalRules_data() {
        QTest::addColumn<uint>("minInterval");
        QTest::addColumn<uint>("maxInterval");
        QTest::addColumn<uint>("set");
        QTest::addColumn<uint>("expected");
        const uint sysMin = THiTimer::systemCaps().MinInterval;
        const uint sysMax = THiTimer::systemCaps().MaxInterval;
        QTest::newRow("zero") << sysMin << sysMax << 0U << 1000U;
        QTest::newRow("50 ms") << sysMin << sysMax << 50U << 50U;
        QTest::newRow("finest") << sysMin << sysMax << sysMin << sysMin;
        QTest::newRow("below minimum") << 10U << 100U << 9U << 1000U;
        QTest::newRow("at minimum") << 10U << 100U << 10U << 10U;
        QTest::newRow("at maximum") << 10U << 100U << 100U << 100U;
        QTest::newRow("above maximum") << 10U << 100U << 101U << 1000U;
    }
    void intervalRules() {
        QFETCH(uint, minInterval);
        QFETCH(uint, maxInterval);
        QFETCH(uint, set);
        QFETCH(uint, expected);
        THiTimer timer({minInterval, maxInterval}, nullptr);
        // A new timer starts disabled with an interval of 1000, before any interval is set.
        QCOMPARE(timer.Interval(), 1000);
        QCOMPARE(timer.Enabled(), false);
        timer.setInterval(static_cast<std::uint16_t>(set));
        QCOMPARE(uint{timer.Interval()}, expected);
    }

    // Armed only with an interval, Enabled and a handler; every change re-arms or disarms at once.
    void runsOnlyWhenEnabledWithHandler() {
        THiTimer timer;
        int ticks = 0;
        timer.setInterval(5);
        timer.setEnabled(true);
        // Interval and Enabled are set but there is no handler yet, so the timer must not be
        // armed.
        QVERIFY(!timer.isArmed());
        timer.setOnTimer([&] { ++ticks; });
        QVERIFY(timer.isArmed());
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 2000);
        timer.setEnabled(false);
        QVERIFY(!timer.isArmed());
        const int stopped = ticks;
        // Ten periods of 5 ms: a tick still on its way after the switch-off would show up in the
        // count.
        QTest::qWait(50);
        QCOMPARE(ticks, stopped);
        timer.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks > stopped, 2000);
    }

    // A handler that blocks the window thread for ten periods runs once afterwards, not ten times in a row.
    void ticksDueDuringABlockingHandlerAreDropped() {
        THiTimer timer;
        int ticks = 0;
        timer.setInterval(10);
        timer.setOnTimer([&] {
            // Only the first call blocks. About ten ticks of 10 ms fall due in its 100 ms, and
            // asking for at least 8 drops leaves room for jitter.
            if (++ticks == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        timer.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 2000);
        QVERIFY2(timer.droppedTicks() >= 8, qPrintable(QString::number(timer.droppedTicks())));
    }

    // A handler that spins the event loop is never entered a second time meanwhile.
    void handlerIsNotReentered() {
        THiTimer timer;
        int depth = 0, deepest = 0, ticks = 0;
        timer.setInterval(5);
        timer.setOnTimer([&] {
            ++ticks;
            // depth is the number of calls now running; a second entry during the nested loop
            // would raise deepest to 2.
            deepest = std::max(deepest, ++depth);
            if (ticks == 1) {
                // The nested loop runs for 60 ms, about twelve periods, and handles events as a
                // dialog opened from the handler would. Ticks due meanwhile count as dropped.
                QEventLoop loop;
                QTimer::singleShot(60, &loop, &QEventLoop::quit);
                loop.exec();
            }
            --depth;
        });
        timer.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 2000);
        QCOMPARE(deepest, 1);
        QVERIFY(timer.droppedTicks() >= 5);
    }

    // An exception from the handler does not stop the timer: it arrives as one tickFailed signal
    // carrying the what() text, and later ticks go on.
    void failingHandlerIsReportedAndTheNextTickRuns() {
        THiTimer timer;
        QSignalSpy failures(&timer, &THiTimer::tickFailed);
        int ticks = 0;
        timer.setInterval(5);
        timer.setOnTimer([&] {
            if (++ticks == 1) throw std::runtime_error("attitude unreadable");
        });
        timer.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 2000);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("attitude unreadable"));
    }

    // A handler may take itself away or switch the timer off while it runs.
    void handlerMayRemoveItself() {
        THiTimer timer;
        int ticks = 0;
        timer.setInterval(5);
        timer.setOnTimer([&] {
            ++ticks;
            // Clearing the handler from inside its own call is its last statement, so nothing
            // captured is used afterwards. With no handler left the timer disarms, and the 30 ms
            // wait below, six periods, shows that no further tick comes.
            timer.setOnTimer({});
        });
        timer.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 2000);
        QVERIFY(!timer.isArmed());
        QTest::qWait(30);
        QCOMPARE(ticks, 1);
    }
};

}  // namespace korven::monitors::imu::test

// The timer needs an event loop but no windows, so the main function without a GUI is enough.
QTEST_GUILESS_MAIN(korven::monitors::imu::test::HiTimerTest)
#include "HiTimerTest.moc"
