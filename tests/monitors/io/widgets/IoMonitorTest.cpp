// The IO module monitor against the demo virtual bus's IOBOX2: 36 live traces rolling over 400 samples,
// digital lines within their bands, groups hidden and shown as a whole from the legend.

#include "app/gui/MonitorHostAdapter.h"
#include "tests/app/gui/WindowHarness.h"

#include "monitors/charts/RollingChart.h"
#include "monitors/io/IoTraces.h"
#include "monitors/io/widgets/IoMonitor.h"

#include <QChart>
#include <QCheckBox>
#include <QXYSeries>
#include <QTest>

#include <memory>

namespace korven::monitors::io::test {

using korven::testsupport::VirtualBusProcess;
using korven::gui::test::WaitFor;
using korven::gui::test::WindowHarness;

// Runs the IO monitor form against one virtual bus process and checks what its chart holds, what
// it draws and what its legend hides. The window must first have read the device with ID 200; the
// form is then started and left to run until the 400-point traces have rolled over. The held
// points are checked against the dinLevel and doutLevel values, then the thinned plotted lines
// against the held points, and last the legend groups and closing.
class IoMonitorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualBusProcess> bus_;

    // Matches the exact text among the check boxes below the chart and gives nullptr when there is
    // none.
    static QCheckBox* legendEntry(const RollingChart& chart, const QString& text) {
        for (QCheckBox* box : chart.findChildren<QCheckBox*>())
            if (box->text() == text) return box;
        return nullptr;
    }

private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }
    void cleanupTestCase() { bus_.reset(); }

    void chartsEveryLineLiveWithinItsBand() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000));
        h->SetIDComboBox->setValue(200);
        h->ActionDXReadAll->trigger();
        QVERIFY(h->DoEdit);
        // Built on the window and used by the form, so the order h, host, f makes the form go
        // first and the window last.
        gui::MonitorHostAdapter host(h.w());
        TForm7 f(host);
        f.show();
        QCOMPARE(f.Chart1->seriesCount(), 36);

        f.Button2Click();
        QVERIFY(f.TrendRunning());
        // At 450 samples at least 50 have been dropped from the 400 held, so the checks below meet
        // a chart that has scrolled.
        QVERIFY(WaitFor([&] { return f.xaxis >= 450; }, 20000));
        for (std::size_t k = 0; k < kIoSeriesCount; ++k) {
            const int series = static_cast<int>(k);
            QCOMPARE(f.Chart1->pointCount(series), 400);
            bool low = false, high = false;
            for (int i = 0; i < 400; ++i) {
                const double y = f.Chart1->pointAt(series, i).y();
                if (k < kLines) {
                    QVERIFY(y >= 0 && y <= 100);
                    continue;
                }
                const std::size_t line = k % kLines;
                const bool input = k < kFirstDout;
                const double off = input ? dinLevel(line, false) : doutLevel(line, false);
                const double on = input ? dinLevel(line, true) : doutLevel(line, true);
                QVERIFY(y == off || y == on);
                low = low || y == off;
                high = high || y == on;
            }
            if (k >= kLines) QVERIFY2(low && high, qPrintable(f.Chart1->seriesTitle(series) + " toggles"));
        }
        // The plot leaves out points inside flat runs, yet draws the same line through every held point.
        f.Chart1->refresh();
        for (int k = 0; k < 36; ++k) {
            const auto* plotted = qobject_cast<QXYSeries*>(f.Chart1->chart()->series().at(k));
            QVERIFY(plotted != nullptr);
            const QList<QPointF> shown = plotted->points();
            if (k >= 12) QVERIFY2(shown.size() < 200, qPrintable(f.Chart1->seriesTitle(k)));
            // Index of the plotted point that starts the segment around p. It only moves forward,
            // as both lists run in ascending x.
            qsizetype seg = 0;
            for (int i = 0; i < 400; ++i) {
                const QPointF p = f.Chart1->pointAt(k, i);
                while (seg + 1 < shown.size() && shown[seg + 1].x() < p.x()) ++seg;
                // Without a next plotted point the line has ended, which is allowed only if it
                // ended exactly on p.
                QVERIFY(seg + 1 < shown.size() || shown[seg] == p);
                if (seg + 1 >= shown.size()) continue;
                const QPointF a = shown[seg], b = shown[seg + 1];
                QVERIFY(a.x() <= p.x() && p.x() <= b.x());
                // Linear interpolation: between (10, 50) and (20, 54) a held point at x = 15 has
                // to have y = 52.
                QVERIFY(qAbs(a.y() + (b.y() - a.y()) * (p.x() - a.x()) / (b.x() - a.x()) - p.y()) < 1e-9);
            }
        }

        // The X range shows the last 400 samples once the chart has scrolled.
        QVERIFY(f.Chart1->pointAt(0, 0).x() > 0);
        QCOMPARE(f.Chart1->pointAt(0, 399).x() - f.Chart1->pointAt(0, 0).x(), 399.0);

        QCheckBox* din = legendEntry(*f.Chart1, "DIN");
        QVERIFY(din != nullptr);
        din->click();
        for (int k = 0; k < 36; ++k) QCOMPARE(f.Chart1->seriesVisible(k), k < 12 || k >= 24);
        // Each click toggles: DOUT goes off here and DIN comes back next, so series 0 to 23 are
        // left visible.
        legendEntry(*f.Chart1, "DOUT")->click();
        legendEntry(*f.Chart1, "DIN")->click();
        for (int k = 0; k < 36; ++k) QCOMPARE(f.Chart1->seriesVisible(k), k < 24);
        legendEntry(*f.Chart1, "DOUT")->click();

        // Closing stops the thread and starts the next showing at X = 0.
        f.close();
        QVERIFY(!f.TrendRunning());
        QCOMPARE(f.xaxis, 0);
    }
};

}  // namespace korven::monitors::io::test

int main(int argc, char** argv) {
    // Has to run before QApplication, which reads its platform choice from the environment while
    // it is constructed.
    korven::gui::test::PrepareEnvironment();
    QApplication app(argc, argv);
    korven::monitors::io::test::IoMonitorTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "IoMonitorTest.moc"
