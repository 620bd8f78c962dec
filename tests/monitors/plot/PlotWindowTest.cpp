// The plot window of chosen grid rows with the real main window against korven-vbus: rows chosen in the
// grid and plotted under the auto update, traces that follow a turning servo, a recording read back, the
// offer to start the auto update, following another device of the same model and stopping for another
// model. With KORVEN_SCREENSHOT_DIR set (and a display, e.g. under xvfb-run) the window runs on it and is
// grabbed as plot.png.
#include "tests/app/gui/WindowHarness.h"

#include "app/gui/PlotActions.h"
#include "monitors/plot/PlotWindow.h"
#include "ops/watch/CsvRecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace korven;
using namespace korven::gui::test;

namespace {

// Chooses the grid rows of these addresses as a user does with Ctrl and the mouse.
void chooseRows(WindowHarness& h, std::initializer_list<int> addresses) {
    h->SG->clearSelection();
    for (const int a : addresses) {
        const QModelIndex i = h->SG->model()->index(h.gridRowOf(a) - 1, 1);
        h->SG->selectionModel()->select(i, QItemSelectionModel::Select);
    }
}

}  // namespace

class PlotWindowTest : public QObject {
    Q_OBJECT
    // Two AX-12 (IDs 1 and 4) and an AX-18 (ID 2) at 1 Mbps.
    VirtualBusProcess bus{VirtualBusProcess::deviceArgs({"12:1:1:1", "18:2:1:1", "12:4:1:1"})};
    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(bus.started()); }

    // Present position and speed of a servo turning as a wheel, the load and a hex row (left out): two
    // traces grow with moving values; the recording holds the header and rows as they came.
    void plotsAndRecordsUnderAutoUpdate() {
        WindowHarness h({.generation = 1});
        QVERIFY(h.openPort(bus, 1000000));
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        h.editCell(6, "0");  // both angle limits 0: wheel
        h.editCell(8, "0");
        h.editCell(32, "300");  // turning
        h.editCell(24, "1 (On)");  // torque on
        h->setAutoUpdateIntervalItem(10);

        chooseRows(h, {36, 38, 0});
        QVERIFY(h->plotActions->ActionPlot->shortcut() == QKeySequence("Ctrl+P"));
        h->plotActions->ActionPlot->trigger();
        QCOMPARE(h->plotActions->windows().size(), 1);
        monitors::PlotWindow& w = *h->plotActions->windows().front();
        QCOMPARE(w.items().size(), std::size_t{2});  // the model number (hex) is not plotted
        QCOMPARE(w.items()[0].caption, std::string("Present Position (L)"));
        QCOMPARE(w.legendBox(1)->text(), QString("Present Speed (L) (rpm)"));
        // Auto update off: said, and offered.
        QVERIFY(w.StatusLabel->text().startsWith("Auto update is off"));
        QVERIFY(!w.StartAutoUpdateButton->isHidden());
        QTest::mouseClick(w.StartAutoUpdateButton, Qt::LeftButton);
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QVERIFY(w.StartAutoUpdateButton->isHidden());
        QVERIFY(w.StatusLabel->text().startsWith("AX-12 ID 1: 2 items"));

        QVERIFY(WaitFor([&] { return w.samplesTaken() > 20; }, 10000));
        w.redraw();
        QVERIFY(w.series(0)->count() > 20);
        const auto& pos = w.samples().points(0);
        QVERIFY(std::any_of(pos.begin(), pos.end(), [&](const ops::SamplePoint& p) { return p.v != pos.front().v; }));
        QVERIFY(std::abs(w.samples().points(1).back().v - 300 * 0.114) < 12 * 0.114);  // near the set speed

        w.chooseFile = [&](QWidget*, const QString&, const QString&) { return dir.filePath("rec"); };
        w.recordClick();
        QVERIFY(w.recording());
        QCOMPARE(w.RecordButton->text(), QString("Stop Recording"));
        const long long before = w.samplesTaken();
        QVERIFY(WaitFor([&] { return w.samplesTaken() > before + 30; }, 10000));
        const long long recorded = w.samplesTaken() - before;
        w.recordClick();
        QVERIFY(!w.recording());
        QFile f(dir.filePath("rec.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines = QTextStream(&f).readAll().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size() - 1, recorded);
        QCOMPARE(lines[0], QString("time (s),AX-12 ID 1: Present Position (L) (º),AX-12 ID 1: Present Speed (L) (rpm)"));
        double last = -1;
        for (int i = 1; i < lines.size(); ++i) {
            const auto fields = ops::SplitCsvLine(lines[i].toStdString());
            QCOMPARE(fields.size(), std::size_t{3});
            QVERIFY(std::stod(fields[0]) > last);
            last = std::stod(fields[0]);
            QVERIFY(std::stod(fields[1]) >= 0 && std::stod(fields[1]) <= 300.0);
        }

        // The cursor reads the traces at a moment; the legend hides a trace.
        w.showCursorAt(w.samples().latest());
        QVERIFY(w.CursorLabel->text().contains("Present Position (L)"));
        QVERIFY(w.CursorLabel->text().contains("rpm"));
        w.legendBox(0)->setChecked(false);
        QVERIFY(!w.series(0)->isVisible());
        w.NormalisedCheckBox->setChecked(true);
        w.redraw();
        for (const QPointF& p : w.series(1)->points()) QVERIFY(p.y() >= 0 && p.y() <= 100);

        // Another AX-12: the items go on for it; the AX-18 has them too but is another model: stop.
        h->ActionAutoUpdateStop->trigger();
        h->SetIDComboBox->setValue(4);
        h->ActionDXReadAll->trigger();
        w.checkState();
        QVERIFY(!w.stopped());
        QCOMPARE(w.deviceId(), 4);
        h->SetIDComboBox->setValue(2);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXDeviceType(), std::uint16_t{18});
        w.checkState();
        QVERIFY(w.stopped());
        QVERIFY(w.StatusLabel->text().startsWith("Stopped: the selected device, ID 2 (AX-18), is not of the plotted model (AX-12)."));

        const QString picture = dir.filePath("plot.png");
        w.chooseFile = [&](QWidget*, const QString&, const QString&) { return picture; };
        w.savePictureClick();
        QVERIFY(!QImage(picture).isNull());
        w.close();
    }

    // No numeric row chosen: a warning, no window. The grid's menu offers "Plot" on top while it shows.
    void refusalsAndTheMenu() {
        WindowHarness h({.generation = 1});
        QVERIFY(h.openPort(bus, 1000000));
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        chooseRows(h, {0});
        h->plotActions->ActionPlot->trigger();
        QVERIFY(h->plotActions->windows().isEmpty());
        QVERIFY(h.sawDialog("Select one or more rows of numeric items in the grid to plot them."));
        const qsizetype names = h->modelChoiceNames().size();
        QTimer::singleShot(100, [&] {
            QCOMPARE(h->SpTBXPopupMenu2->actions().front()->text(), QString("Plot"));
            h->SpTBXPopupMenu2->close();
        });
        h->SpTBXPopupMenu2->exec(QPoint(10, 10));
        QVERIFY(WaitFor([&] { return h->modelChoiceNames().size() == names; }, 2000));
    }

    // A screenshot of the window plotting four items, for a look at it.
    void screenshot() {
        const QByteArray shotDir = qgetenv("KORVEN_SCREENSHOT_DIR");
        if (shotDir.isEmpty()) QSKIP("KORVEN_SCREENSHOT_DIR not set");
        WindowHarness h({.generation = 1});
        QVERIFY(h.openPort(bus, 1000000));
        h->show();
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        h.editCell(6, "0");
        h.editCell(8, "0");
        h.editCell(32, "150");
        h.editCell(24, "1 (On)");
        h->setAutoUpdateIntervalItem(10);
        chooseRows(h, {36, 38, 40, 42});
        h->plotActions->ActionPlot->trigger();
        monitors::PlotWindow& w = *h->plotActions->windows().front();
        w.WindowComboBox->setCurrentIndex(0);
        h->ActionAutoUpdateStart->trigger();
        QTest::qWait(9000);
        w.showCursorAt(w.samples().latest() - 2);
        w.redraw();
        QTest::qWait(300);
        QVERIFY(w.grab().save(QString::fromUtf8(shotDir) + "/plot.png"));
        h->ActionAutoUpdateStop->trigger();
    }
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    if (qEnvironmentVariableIsSet("KORVEN_SCREENSHOT_DIR")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    PlotWindowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "PlotWindowTest.moc"
