// The IMU attitude viewer beside a main window on the demo bus: shown for the NAVCUBE and the NAVCUBE2,
// the box following the image while the auto update runs, in both output modes; still when it stops;
// the timer off and the box back at rest once the window hides.
#include "monitors/imu/ImuViewerWindow.h"

#include "app/gui/MonitorHostAdapter.h"
#include "tests/app/gui/WindowHarness.h"

#include <QApplication>
#include <QTest>

using namespace korven;
using namespace korven::gui::test;
using korven::monitors::TForm6;

namespace {

// A main window with only the IMU viewer among its monitors.
struct ViewerSetup {
    explicit ViewerSetup(WindowSetup s) : h(s), host(h.w()), form(host) {
        h->setMonitorWindows({nullptr, nullptr, nullptr, &form, nullptr, nullptr});
    }
    ~ViewerSetup() { h->setMonitorWindows({}); }
    WindowHarness h;
    gui::MonitorHostAdapter host;
    TForm6 form;
};

QQuaternion attitude(const TForm6& f) { return f.view->scene().orientation(); }

// Waits until the box has taken `n` different orientations, none of them the rest position.
bool turnsThrough(const TForm6& f, int n) {
    QQuaternion last = attitude(f);
    int seen = 0;
    return QTest::qWaitFor(
        [&] {
            const QQuaternion q = attitude(f);
            if (q != last && !q.isIdentity()) ++seen;
            last = q;
            return seen >= n;
        },
        5000);
}

}  // namespace

class ImuViewerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }
    void cleanupTestCase() { bus_.reset(); }

    void navcubeTurnsWhileAutoUpdateRuns() {
        ViewerSetup v({.generation = 1});
        TForm6& f = v.form;
        QVERIFY(v.h.openPort(*bus_, 1000000));
        QVERIFY(!f.isVisible());
        v.h->SetIDComboBox->setValue(101);
        v.h->ActionDXReadAll->trigger();
        QCOMPARE(v.h->DXDeviceType(), std::uint16_t{20532});
        QVERIFY(f.isVisible());
        QCOMPARE(f.windowTitle(), QString("KB-301 9dof"));
        QVERIFY(!f.Button2->isVisible());
        QVERIFY(f.HiTimer1.isArmed());
        QCOMPARE(f.HiTimer1.Interval(), 50);

        v.h->ActionAutoUpdateStart->trigger();
        QVERIFY(turnsThrough(f, 3));

        // Stopped auto update: the image, and so the box, stay as they were.
        v.h->ActionAutoUpdateStop->trigger();
        QTest::qWait(120);
        const QQuaternion still = attitude(f);
        QTest::qWait(200);
        QCOMPARE(attitude(f), still);
        QVERIFY(f.HiTimer1.isArmed());

        // Another model hides the viewer: timer off, box at rest.
        v.h->SetIDComboBox->setValue(1);
        v.h->ActionDXReadAll->trigger();
        QCOMPARE(v.h->DXDeviceType(), std::uint16_t{12});
        QVERIFY(!f.isVisible());
        QVERIFY(!f.HiTimer1.isArmed());
        QVERIFY(attitude(f).isIdentity());
    }

    void navcube2TurnsInBothOutputModes() {
        ViewerSetup v({.generation = 3});
        TForm6& f = v.form;
        QVERIFY(v.h.openPort(*bus_, 57600));
        v.h->SetIDComboBox->setValue(100);
        v.h->ActionDXReadAll->trigger();
        QCOMPARE(v.h->DXDeviceType(), std::uint16_t{20533});
        QVERIFY(f.isVisible());
        v.h->ActionAutoUpdateStart->trigger();
        QVERIFY(turnsThrough(f, 3));

        v.h.editCell(11, "1 (HPR)");
        QCOMPARE(v.h->DXMemoryMap()[11], std::uint8_t{1});
        v.h->ActionAutoUpdateStart->trigger();
        QVERIFY(turnsThrough(f, 3));
        v.h->ActionAutoUpdateStop->trigger();
    }

    // The user closes the window: it hides like any other, and update() shows it again.
    void closeStopsAndUpdateReopens() {
        ViewerSetup v({.generation = 1});
        TForm6& f = v.form;
        f.update(v.h.operator->(), true);
        QVERIFY(f.isVisible());
        QVERIFY(f.HiTimer1.isArmed());
        f.close();
        QVERIFY(!f.isVisible());
        QVERIFY(!f.HiTimer1.isArmed());
        f.update(v.h.operator->(), true);
        QVERIFY(f.HiTimer1.isArmed());
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    QApplication app(argc, argv);
    ImuViewerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ImuViewerTest.moc"
