// The thermal viewer window against the demo bus's THERMCAM (generation 3, ID 200, 1000000 bit/s): frames
// with the auto update, the check boxes' coupling, the self-stop that keeps the last frame, the colour
// bar, the save and its failures, the panel at the least width. With KORVEN_SCREENSHOT_DIR set (and a
// display, e.g. under xvfb-run) the window runs on that display and pictures of it are left in the folder.
#include "app/gui/MonitorHostAdapter.h"
#include "tests/app/gui/WindowHarness.h"
#include "monitors/thermal/Palettes.h"
#include "monitors/thermal/ThermalImageView.h"
#include "monitors/thermal/ThermalViewer.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>

namespace korven::monitors::thermal::test {

using korven::testsupport::VirtualBusProcess;
using korven::gui::test::WaitFor;
using korven::gui::test::WindowHarness;

struct Rig {
    WindowHarness h{{.generation = 3}};
    gui::MonitorHostAdapter host{h.w()};
    TForm8 form{host};
    Rig() { h->setMonitorWindows({nullptr, nullptr, nullptr, nullptr, nullptr, &form}); }
    ~Rig() { h->setMonitorWindows({}); }

    // Port open, the THERMCAM read: its table selected, the viewer shown beside the main window.
    bool select(const VirtualBusProcess& bus) {
        if (!h.openPort(bus, 1000000)) return false;
        h->SetIDComboBox->setValue(200);
        h->ActionDXReadAll->trigger();
        return h->DoEdit && form.isVisible();
    }
    bool running() const { return form.TrendRunning() && !form.ThreadTrend()->terminated(); }
    // Waits for `n` more frames (the activity indicator turns once per frame while "Normal" is on).
    bool frames(int n) {
        int seen = 0;
        QString last = form.Label5->text();
        return WaitFor(
            [&] {
                if (form.Label5->text() != last) {
                    last = form.Label5->text();
                    ++seen;
                }
                return seen >= n;
            },
            5000);
    }
};

class ThermalViewerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }

    void startsWithItsControlsAsGiven() {
        Rig r;
        QCOMPARE(r.form.windowTitle(), QString("IOBOX2"));
        QCOMPARE(r.form.ComboBox1->count(), 26);
        QCOMPARE(r.form.ComboBox1->currentText(), QString("1234"));
        QStringList kernels;
        for (int i = 0; i < r.form.ComboBox2->count(); ++i) kernels << r.form.ComboBox2->itemText(i);
        QCOMPARE(kernels, (QStringList{"Box", "Linear", "Spline", "Lanczos", "Mitchell"}));
        QCOMPARE(r.form.ComboBox2->currentIndex(), 0);
        QCOMPARE(r.form.Label5->text(), QString("\\"));
        QCOMPARE(r.form.LabelAuxTemp->text(), QString("0.00"));
        QCOMPARE(r.form.TBItem1->text(), QString("&Save Image"));
        QCOMPARE(r.form.Image321->size(), QSize(16, 128));
    }

    void sequentialOnlyWithNormal() {
        Rig r;
        r.form.CheckBox2->setChecked(true);  // without "Normal": undone at once
        QVERIFY(!r.form.CheckBox2->isChecked());
        r.form.CheckBox1->setChecked(true);
        r.form.CheckBox2->setChecked(true);
        QVERIFY(r.form.CheckBox2->isChecked());
        r.form.CheckBox1->setChecked(false);  // "Normal" off takes "Sequential" with it
        QVERIFY(!r.form.CheckBox2->isChecked());
    }

    // Start unchecks "Normal"; with both boxes on each frame spans its own range, and the range labels
    // show the frame before.
    void framesFollowTheCamera() {
        Rig r;
        QVERIFY(r.select(*bus_));
        r.form.CheckBox1->setChecked(true);
        r.form.Button2Click();
        QCOMPARE(r.form.Button2->text(), QString("Stop"));
        QVERIFY(!r.form.CheckBox1->isChecked());
        QVERIFY(r.h->AssignedMMThreadAutUpdate());
        QVERIFY(WaitFor([&] { return !r.form.Image32->frame().isNull(); }, 5000));
        QCOMPARE(r.form.Image32->frame().size(), QSize(80, 60));
        QVERIFY(WaitFor([&] { return r.form.LabelAuxTemp->text() != "0.00"; }, 5000));
        QVERIFY(r.form.LabelAuxTemp->text().toDouble() > 20.0);
        QVERIFY(r.form.LabelFPATemp->text().contains('.'));
        QCOMPARE(r.form.Label2->text(), QString("0"));  // "Normal" off: the start range stays
        QCOMPARE(r.form.Label4->text(), QString("65535"));

        r.form.CheckBox1->setChecked(true);
        r.form.CheckBox2->setChecked(true);
        QVERIFY(r.frames(3));
        const int top = r.form.Label2->text().toInt(), bottom = r.form.Label4->text().toInt();
        QVERIFY2(top > bottom + 300 && bottom > 7000, qPrintable(r.form.Label2->text() + " " + r.form.Label4->text()));
        // Stretched over itself, the frame holds both ends of the palette.
        const auto& palette = PaletteAt(1).colours;
        const QImage f = r.form.Image32->frame();
        bool coldest = false, hottest = false;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                coldest = coldest || (f.pixel(x, y) & 0xFFFFFFu) == palette[0];
                hottest = hottest || (f.pixel(x, y) & 0xFFFFFFu) == palette[255];
            }
        QVERIFY(coldest && hottest);

        r.form.Button2Click();
        QCOMPARE(r.form.Button2->text(), QString("Start"));
        QVERIFY(!r.form.TrendRunning());
    }

    void colourBarFollowsThePaletteHottestOnTop() {
        Rig r;
        QVERIFY(r.select(*bus_));
        r.form.Button2Click();
        QVERIFY(WaitFor([&] { return !r.form.Image32->frame().isNull(); }, 5000));
        r.form.ComboBox1->setCurrentIndex(PaletteIndexOf("Grayscale"));
        QVERIFY(WaitFor([&] { return qGray(r.form.Image321->pixmap().toImage().pixel(8, 2)) > 240; }, 2000));
        const QImage bar = r.form.Image321->pixmap().toImage();
        QVERIFY(qGray(bar.pixel(8, 125)) < 15);
        r.form.Button2Click();
    }

    // The auto update ends: the viewer shows "Start" at its next frame and the last picture stays.
    void autoUpdateStopKeepsTheLastFrame() {
        Rig r;
        QVERIFY(r.select(*bus_));
        r.form.Button2Click();
        QVERIFY(WaitFor([&] { return !r.form.Image32->frame().isNull(); }, 5000));
        r.h->ActionAutoUpdateStop->trigger();
        QVERIFY(WaitFor([&] { return r.form.Button2->text() == "Start"; }, 1000));
        QVERIFY(r.form.ThreadTrend()->terminated());
        const QImage last = r.form.Image32->frame();
        QTest::qWait(300);
        QCOMPARE(r.form.Image32->frame(), last);
        r.form.hide();  // hiding stops the thread only
        QVERIFY(!r.form.TrendRunning());
        QCOMPARE(r.form.Image32->frame(), last);
    }

    // The save writes the 80 x 60 frame however large the window; a cancelled dialog writes nothing.
    void saveWritesTheFrameNotTheView() {
        Rig r;
        QVERIFY(r.select(*bus_));
        r.form.resize(900, 700);
        r.form.Button2Click();
        QVERIFY(WaitFor([&] { return !r.form.Image32->frame().isNull(); }, 5000));
        r.form.Button2Click();
        QVERIFY(r.form.Image32->width() > 800);

        QTemporaryDir dir;
        const QString file = dir.filePath("frame.bmp");
        QVERIFY(r.form.saveImage(file));
        QImageReader reader(file);
        const QImage back = reader.read();
        QCOMPARE(back.size(), QSize(80, 60));
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), r.form.Image32->frame());

        QString filter, suffix;
        QTimer::singleShot(200, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                filter = d->nameFilters().join(";");
                suffix = d->defaultSuffix();
                d->selectFile(dir.filePath("cancelled"));
                d->reject();
            }
        });
        r.form.TBItem1->trigger();
        QCOMPARE(filter, QString("bitmap image file (*.bmp)"));
        QCOMPARE(suffix, QString("bmp"));
        QVERIFY(!QFile::exists(dir.filePath("cancelled.bmp")));
    }

    // "Save Image" waits for the first frame; a save that fails says why, in a dialog.
    void saveOnlyWithAFrameAndFailuresReported() {
        Rig r;
        QVERIFY(!r.form.TBItem1->isEnabled());
        QString reason;
        QVERIFY(!r.form.saveImage(QDir::temp().filePath("never.bmp"), &reason));
        QVERIFY2(reason.endsWith("there is no picture yet"), qPrintable(reason));
        QVERIFY(!QFile::exists(QDir::temp().filePath("never.bmp")));

        QVERIFY(r.select(*bus_));
        r.form.Button2Click();
        QVERIFY(WaitFor([&] { return !r.form.Image32->frame().isNull(); }, 5000));
        r.form.Button2Click();
        QVERIFY(r.form.TBItem1->isEnabled());

        QTemporaryDir dir;
        const QString missing = dir.filePath("no-such-folder/frame.bmp");
        QVERIFY(!r.form.saveImage(missing, &reason));
        QVERIFY2(reason.contains(missing) && reason.contains(QString::fromLocal8Bit(std::strerror(ENOENT))),
                 qPrintable(reason));
        r.form.saveImageAs(missing);  // what the item does once its dialog names the file
        QCOMPARE(r.h.dialogs.size(), std::size_t{1});
        QCOMPARE(r.h.dialogs.front().caption, QString("ERROR"));
        QCOMPARE(r.h.dialogs.front().text, reason);
    }

    // At the smallest size the window takes, the check boxes' texts read whole.
    void checkBoxesWholeAtTheMinimumWidth() {
        Rig r;
        r.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.form));
        r.form.resize(r.form.minimumSize());
        QTest::qWait(50);
        QCOMPARE(r.form.width(), 250);
        for (QCheckBox* box : {r.form.CheckBox1, r.form.CheckBox2})
            QVERIFY2(box->width() >= box->sizeHint().width(),
                     qPrintable(QString("%1: %2 < %3").arg(box->text()).arg(box->width()).arg(box->sizeHint().width())));
        for (QWidget* w : r.form.Panel1->findChildren<QWidget*>())
            if (w->isVisible()) QVERIFY2(r.form.Panel1->rect().contains(w->geometry()), qPrintable(w->objectName()));
        if (const QByteArray dir = qgetenv("KORVEN_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(r.form.grab().save(QDir(dir).filePath("thermal-viewer-least.png")));
    }

    void screenshot() {
        const QByteArray dir = qgetenv("KORVEN_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("KORVEN_SCREENSHOT_DIR not set");
        Rig r;
        r.h->show();
        QVERIFY(r.select(*bus_));
        r.form.ComboBox1->setCurrentIndex(PaletteIndexOf("Ironbow"));
        r.form.ComboBox2->setCurrentIndex(2);
        r.form.Button2Click();
        r.form.CheckBox1->setChecked(true);
        r.form.CheckBox2->setChecked(true);
        QVERIFY(r.frames(15));
        QVERIFY(r.form.grab().save(QDir(dir).filePath("thermal-viewer.png")));
        if (QScreen* s = QGuiApplication::primaryScreen()) s->grabWindow(0).save(QDir(dir).filePath("thermal-screen.png"));
        r.form.Button2Click();
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

}  // namespace korven::monitors::thermal::test

int main(int argc, char** argv) {
    korven::gui::test::PrepareEnvironment();
    if (!qEnvironmentVariableIsEmpty("KORVEN_SCREENSHOT_DIR") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    korven::monitors::thermal::test::ThermalViewerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ThermalViewerTest.moc"
