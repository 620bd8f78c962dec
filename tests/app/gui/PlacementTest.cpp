// Where windows open under a window manager that frames them (a title bar above the client area), as on a
// desktop: Xvfb with openbox, started by this test. The main window restored from a position above the
// screen shows its title bar, keeps the position it was given from one start to the next, and the monitor
// windows and the bus log open on the screen too. Without Xvfb and openbox installed the tests are skipped.
#include "SessionTestSupport.h"
#include "WindowHarness.h"
#include "app/gui/MonitorHostAdapter.h"
#include "monitors/MonitorWindows.h"
#include "monitors/buslog/BusLogWindow.h"
#include "tests/support/Subprocess.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace korven;
using namespace korven::gui::test;

namespace {

std::unique_ptr<testsupport::BackgroundProcess> gDisplay;
std::unique_ptr<testsupport::BackgroundProcess> gWindowManager;
bool gFramed = false;  // the window manager frames windows
QString gWhyNot = "needs Xvfb and openbox (scripts/install-deps.sh installs them)";

// Starts Xvfb and openbox and points the test's display there; false when either is not installed.
bool StartFramingDesktop() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (xvfb.isEmpty() || openbox.isEmpty()) return false;
    gDisplay = std::make_unique<testsupport::BackgroundProcess>(std::vector<std::string>{
        xvfb.toStdString(), "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const std::optional<std::string> number = gDisplay->readLine(std::chrono::seconds(20));
    if (!number || number->empty()) {
        gWhyNot = "Xvfb did not start";
        return false;
    }
    ::setenv("DISPLAY", (":" + *number).c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    gWindowManager = std::make_unique<testsupport::BackgroundProcess>(std::vector<std::string>{openbox.toStdString()});
    return gWindowManager->started();
}

// A window the manager has framed: its title bar is part of its frame.
bool Framed(const QWidget& w) { return w.windowHandle() != nullptr && w.windowHandle()->frameMargins().top() > 0; }

QRect Screen(const QWidget& w) { return w.screen()->virtualGeometry(); }

bool OnScreen(const QWidget& w) { return Screen(w).contains(w.frameGeometry()); }

QString Where(const QWidget& w) {
    const QRect f = w.frameGeometry();
    return QString("frame %1,%2 %3x%4 on %5x%6").arg(f.left()).arg(f.top()).arg(f.width()).arg(f.height())
        .arg(Screen(w).width()).arg(Screen(w).height());
}

}  // namespace

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!gFramed) QSKIP(qPrintable(gWhyNot));
    }

    // Saved above the screen (Y = -15): the title bar comes back on the screen, 5 pixels in, and that is
    // the position saved and found again at the next start (no creeping by a title bar's height).
    void mainWindowShowsItsTitleBar() {
        TestEnvironment env;
        env.writeIni("[FORM]\nPOS.X=100\nPOS.Y=-15\nPOS.YSize=600\n");
        for (int start = 0; start < 2; ++start) {
            gui::TForm1 w(env.Options(false));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(WaitFor([&] { return Framed(w) && w.frameGeometry().top() == Screen(w).top() + 5; }, 5000));
            QVERIFY2(w.frameGeometry().left() == 100 && OnScreen(w), qPrintable(Where(w)));
            w.close();
            QCOMPARE(env.iniValue("FORM", "POS.Y"), std::optional<std::string>("5"));
            QCOMPARE(env.iniValue("FORM", "POS.X"), std::optional<std::string>("100"));
        }
    }

    // The monitors open beside the main window, and on the screen where there is no room beside it; the
    // bus log opens on the screen whatever its size.
    void monitorsAndBusLogOpenOnScreen() {
        TestEnvironment env;
        env.writeIni("[FORM]\nPOS.X=500\nPOS.Y=-15\nPOS.YSize=600\n");
        gui::TForm1 w(env.Options(false));
        gui::MonitorHostAdapter host(w);
        monitors::TForm3 sensor(host);
        w.setMonitorWindows({nullptr, &sensor, nullptr, nullptr, nullptr, nullptr});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(WaitFor([&] { return Framed(w) && w.frameGeometry().top() == Screen(w).top() + 5; }, 5000),
                 qPrintable(Where(w)));
        QVERIFY2(OnScreen(w), qPrintable(Where(w)));

        sensor.update(&w, true);
        QVERIFY(QTest::qWaitForWindowExposed(&sensor));
        QVERIFY2(WaitFor([&] { return Framed(sensor) && OnScreen(sensor); }, 5000), qPrintable(Where(sensor)));
        QCOMPARE(sensor.frameGeometry().top(), w.frameGeometry().top());

        w.ActionBusLog->trigger();
        monitors::BusLogWindow* log = w.busLogWindow();
        QVERIFY(log != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(log));
        QVERIFY2(WaitFor([&] { return Framed(*log) && OnScreen(*log); }, 5000), qPrintable(Where(*log)));
        w.setMonitorWindows({});
    }
};

int main(int argc, char** argv) {
    const bool desktop = StartFramingDesktop();
    QApplication app(argc, argv);
    if (desktop) {
        // The manager is up once it frames a window.
        QWidget probe;
        probe.resize(100, 100);
        probe.show();
        gFramed = QTest::qWaitFor([&] { return Framed(probe); }, 20000);
        if (!gFramed) gWhyNot = "openbox framed no window";
    }
    PlacementTest t;
    const int rc = QTest::qExec(&t, argc, argv);
    gWindowManager.reset();
    gDisplay.reset();
    return rc;
}

#include "PlacementTest.moc"
