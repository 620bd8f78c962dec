// The chart windows as the main window opens them for a device of the demo bus: no smaller than their
// least size, the plot at least as large as the legend beside or above it, every legend entry whole
// (or the legend scrolls), the plot wide enough for its axis labels. With KORVEN_SCREENSHOT_DIR set (and
// a display, e.g. under xvfb-run) each window runs on that display for a while and a picture of it at its
// opening size is left in the folder.
#include "app/gui/MonitorHostAdapter.h"
#include "tests/app/gui/WindowHarness.h"
#include "monitors/charts/RollingChart.h"
#include "monitors/io/widgets/IoMonitor.h"
#include "monitors/sensors/widgets/AxS1Monitor.h"
#include "monitors/sensors/widgets/SonarMonitor.h"
#include "monitors/servo/ServoMonitor.h"

#include <QChart>
#include <QCheckBox>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <array>
#include <memory>
#include <utility>

namespace korven::monitors::test {

using korven::testsupport::VirtualBusProcess;
using korven::gui::test::WaitFor;
using korven::gui::test::WindowHarness;

struct Rig {
    WindowHarness h;
    gui::MonitorHostAdapter host{h.w()};
    TForm2 servo{host};
    TForm3 axs1{host};
    TForm4 sonar{host};
    TForm7 io{host};
    Rig() {
        h->setMonitorWindows({&servo, &axs1, &sonar, nullptr, &io, nullptr});
        h->show();
    }
    ~Rig() { h->setMonitorWindows({}); }
};

class MonitorOpeningSizeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualBusProcess> bus_;

    // Opens the window of the device at `id` (`rate`) and checks it as it opens.
    void check(Rig& r, TMonitorForm& form, RollingChart& chart, std::uint32_t rate, int id, const char* shot) {
        QVERIFY(r.h.openPort(*bus_, rate));
        r.h->SetIDComboBox->setValue(id);
        r.h->ActionDXReadAll->trigger();
        QVERIFY(form.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(100);
        const QByteArray dir = qgetenv("KORVEN_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            form.Button2Click();
            QTest::qWait(1500);
            QVERIFY(form.grab().save(QDir(dir).filePath(QString(shot) + ".png")));
            form.Button2Click();
        }

        QVERIFY(form.width() >= form.minimumWidth() && form.height() >= form.minimumHeight());
        auto* legend = chart.findChild<QScrollArea*>();
        QVERIFY(legend != nullptr);
        const QRectF plot = chart.chart()->plotArea();
        const bool beside = legend->geometry().left() >= chart.plotSurface()->parentWidget()->geometry().right();
        if (beside)
            QVERIFY2(plot.width() >= legend->width(),
                     qPrintable(QString("plot %1 px wide, legend %2").arg(plot.width()).arg(legend->width())));
        else  // above the plot, folded into rows: no more than half the plot's height
            QVERIFY2(plot.height() >= 2 * legend->height(),
                     qPrintable(QString("plot %1 px high, legend %2").arg(plot.height()).arg(legend->height())));
        // Room for the bottom axis's labels of five-digit sample numbers.
        QVERIFY2(plot.width() >= 4 * chart.fontMetrics().horizontalAdvance("00000"), qPrintable(QString::number(plot.width())));
        QVERIFY(plot.height() >= 100);
        const bool scrolls = legend->verticalScrollBar()->maximum() > 0;
        for (QCheckBox* box : legend->findChildren<QCheckBox*>()) {
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
            if (!scrolls) QVERIFY2(legend->viewport()->rect().contains(box->geometry()), qPrintable(box->text()));
        }

    }

private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }
    void cleanupTestCase() { bus_.reset(); }

    void opensReadable_data() {
        QTest::addColumn<int>("window");  // 0 servo, 1 AX-S1, 2 SONAR3, 3 IO
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("id");
        QTest::newRow("servo-monitor") << 0 << 1000000 << 1;
        QTest::newRow("axs1-monitor") << 1 << 1000000 << 100;
        QTest::newRow("sonar-monitor") << 2 << 57143 << 0;
        QTest::newRow("io-monitor") << 3 << 1000000 << 200;
    }
    void opensReadable() {
        QFETCH(int, window);
        QFETCH(int, rate);
        QFETCH(int, id);
        Rig r;
        const std::array<std::pair<TMonitorForm*, RollingChart*>, 4> windows{{{&r.servo, r.servo.Chart1},
                                                                             {&r.axs1, r.axs1.Chart1},
                                                                             {&r.sonar, r.sonar.Chart1},
                                                                             {&r.io, r.io.Chart1}}};
        const auto [form, chart] = windows.at(static_cast<std::size_t>(window));
        check(r, *form, *chart, static_cast<std::uint32_t>(rate), id, QTest::currentDataTag());
    }
};

}  // namespace korven::monitors::test

int main(int argc, char** argv) {
    korven::gui::test::PrepareEnvironment();
    if (!qEnvironmentVariableIsEmpty("KORVEN_SCREENSHOT_DIR") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    korven::monitors::test::MonitorOpeningSizeTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "MonitorOpeningSizeTest.moc"
