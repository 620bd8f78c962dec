// The main window's start-up, settings, close and the binding of the stored protocol generation, against
// the real bus libraries, stand-in libraries and a virtual bus.

#include "SessionTestSupport.h"
#include "app/gui/MonitorHostAdapter.h"
#include "monitors/MonitorWindows.h"
#include "app/gui/SpinMenuItem.h"
#include "app/gui/StartOptions.h"

#include "app/util/FileVersion.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QFontMetrics>
#include <QStyle>
#include <QTreeView>

#include <filesystem>
#include <fstream>

#include <sys/resource.h>

using namespace korven;
using namespace korven::gui::test;
namespace fs = std::filesystem;

namespace {

const QColor kGreen(0, 128, 0);

// Builds the expected caption with the program's own version text, so the comparisons hold
// whatever version the build carries and need no edit when it changes.
QString versionCaption() {
    return QString::fromStdString(VersionedCaption("Korven Configurator", AppVersionText()));
}

// A separator is an action without text, so it comes out as an empty string. The expected lists
// show it as "" at its place, which pins the grouping of a menu as well as its order.
QStringList menuTexts(const QMenu* m) {
    QStringList texts;
    for (const QAction* a : m->actions()) texts << a->text();
    return texts;
}

// The window cannot be made: the constructor throws.
bool constructionFails(const gui::TForm1Options& o) {
    try {
        // If construction succeeds, the window is destroyed again at the end of the try block.
        // Only exceptions derived from std::exception count as a refusal; another type would leave
        // this helper and fail the test.
        gui::TForm1 w(o);
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

}  // namespace

// Starts real main windows on a private settings file and device tree and compares widgets,
// dialogs and the written file with what the start should give. A test that needs stored settings
// or a changed library folder prepares them before it makes the window. Locals go in reverse
// order, so the window is destroyed before the virtual bus, and the bus before the environment
// holding their folders. Where the file is checked after a run, the window is closed first,
// because that is when it is written.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutSettingsFile();
    void over3M();
    // Qt Test pairs a test slot with the slot of the same name plus "_data" and runs the test once
    // per row. Rename both together: without its rows, QFETCH finds nothing to fetch.
    void storedProtocolVersion_data();
    void storedProtocolVersion();
    void junkSettingsKeepEveryKey();
    void settingsWrittenOnlyAtClose();
    void settingsThatCannotBeSavedAreReported();
    void firstStartChoosesAPort();
    void commandLinePortAndRate();
    void startOptions_data();
    void startOptions();
    void unusableBusLibrary_data();
    void unusableBusLibrary();
    void resetDisabledWithoutResetEntry();
    void failedSwitchFromTheMenuEndsTheProcess();
    void spinItemsTakeOnlyNewValuesInRange();
    void dialogFormsCentredAndKeptOnScreen();
    void monitorWindowsBesideTheMainWindow();
    void movedByTheUserKeptOnScreen();
};

void StartupTest::defaultsWithoutSettingsFile() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "vb");
    QVERIFY(bus.started());
    // A lower nice value means a higher priority, so "raised or unchanged" is tested below as less
    // than or equal. The value is kept because closing the window has to bring it back exactly.
    const int niceBefore = getpriority(PRIO_PROCESS, 0);
    gui::TForm1 w(env.Options());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The priority is raised where the system permits it.
    QVERIFY(getpriority(PRIO_PROCESS, 0) <= niceBefore);

    // The stored generation's default, 1, is bound.
    QCOMPARE(w.VARNEL_VER, 1);
    QVERIFY(w.busLibrary().loaded());
    QVERIFY(w.SpTBXItem1->isChecked());
    QVERIFY(!w.SpTBXItem2->isChecked() && !w.SpTBXItem3->isChecked());
    QCOMPARE(w.StatusPanel0->text(), QString());

    // Settings as designed.
    QCOMPARE(w.BaudrateComboBox->currentText(), QString("57143"));
    QCOMPARE(w.SetIDComboBox->value(), 1);
    QVERIFY(!w.Ping2CheckBox->isChecked());
    QCOMPARE(w.timeoutOffsetValue(), 20.0);
    QCOMPARE(w.autoUpdateIntervalValue(), 50.0);
    QCOMPARE(w.AutoUpdateInterval, 50);
    QVERIFY(!w.OVER3M);
    QCOMPARE(w.SysMaxBaudrate, 3000000u);
    // isHidden() asks about the button's own state. isVisible() would also be false for a button
    // whose parent is not showing.
    QVERIFY(w.SysWriteButton->isHidden());

    // Caption with the build's version; the rate list without the rates above 3000000 and 2250000/2500000.
    QCOMPARE(w.windowTitle(), versionCaption());
    QCOMPARE(w.formcap, versionCaption());
    QCOMPARE(w.BaudrateComboBox->count(), 23);
    QCOMPARE(w.BaudrateComboBox->itemText(0), QString("3000000"));
    QCOMPARE(w.BaudrateComboBox->itemText(1), QString("2000000"));
    QCOMPARE(w.BaudrateComboBox->itemText(2), QString("1500000"));
    QCOMPARE(w.BaudrateComboBox->itemText(22), QString("7843"));

    // Fixed width, minimum height.
    QCOMPARE(w.width(), 560);
    // Equal minimum and maximum widths are what fix the width at 560. The height has only a lower
    // bound, so the window can still grow downwards.
    QCOMPARE(w.minimumWidth(), 560);
    QCOMPARE(w.maximumWidth(), 560);
    QCOMPARE(w.minimumHeight(), 500);

    // The session is closed: device controls off, port list on, indicator green, lamps maroon.
    QCOMPARE(w.Label12->text(), QString("[]"));
    // The casts give the braced list one element type. With pointers to different widget classes
    // the loop could not deduce the type of the list.
    for (QWidget* c : {static_cast<QWidget*>(w.SetIDComboBox), static_cast<QWidget*>(w.ScanButton),
                       static_cast<QWidget*>(w.ReadAllButton), static_cast<QWidget*>(w.ResetButton),
                       static_cast<QWidget*>(w.Ping2CheckBox), static_cast<QWidget*>(w.DeviceListColumnListBox)})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    QVERIFY(w.ComboPortNum->isEnabled());
    QCOMPARE(w.commIndicatorColour(), kGreen);
    QCOMPARE(w.lampColour(0), QColor(128, 0, 0));

    // The action list with its captions and the F5 shortcut.
    QCOMPARE(w.ActionScanStart->text(), QString("Scan Start"));
    QCOMPARE(w.ActionScanStop->text(), QString("Scan Stop"));
    QCOMPARE(w.ActionDXReset->text(), QString("Reset"));
    QCOMPARE(w.ActionDXReadAll->text(), QString("&Read All"));
    QCOMPARE(w.ActionDXReadAll->shortcut(), QKeySequence(Qt::Key_F5));
    for (QAction* a : {w.ActionPortOpen, w.ActionPortOpenButton}) QCOMPARE(a->text(), QString("Port &Open"));
    for (QAction* a : {w.ActionPortClose, w.ActionPortCloseButton}) QCOMPARE(a->text(), QString("Port &Close"));
    for (QAction* a : {w.ActionAutoUpdateStart, w.ActionAutoUpdateStop}) QCOMPARE(a->text(), QString("&Auto Update"));
    QCOMPARE(w.PortOpenButton->text(), QString("Port &Open"));
    // The real library has Ping and Reset.
    QVERIFY(w.ActionScanStart->isEnabled() && w.ActionScanStop->isEnabled() && w.ActionDXReset->isEnabled());

    // Popup menus, timers and the designed lamp hints.
    QCOMPARE(menuTexts(w.SpTBXPopupMenu1),
             QStringList({"Timeout Offset [ms]", "Auto Update Interval [ms]", "Terminator ON", "Protocol", "", "Bus Log",
                          "Robot View"}));
    QCOMPARE(menuTexts(w.ProtocolMenu), QStringList({"DYNAMIXEL", "DYNAMIXEL2", "DYNAMIXEL2(PRO)"}));
    QVERIFY(!w.modelChoiceNames().isEmpty());
    QCOMPARE(w.Timer1->interval(), 300);
    QCOMPARE(w.Timer2->interval(), 10);
    QCOMPARE(w.CancelTimer->interval(), 1);
    QVERIFY(!w.Timer1->isActive() && !w.Timer2->isActive() && !w.CancelTimer->isActive());
    QCOMPARE(w.MMLED[0]->toolTip(), QString("Over Voltage"));
    QCOMPARE(w.MMLED[7]->toolTip(), QString("Alart"));
    QCOMPARE(w.MMLED[7]->toolTipDuration(), 10000);

    // The left panel's popup menu opens over its disabled controls too (the protocol is chosen there).
    const QPoint onIdBox = w.SetIDComboBox->mapTo(&w, w.SetIDComboBox->rect().center());
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, onIdBox);
    // The menu may open only after further event processing, so the check is retried for a while
    // instead of made once.
    QTRY_VERIFY(w.SpTBXPopupMenu1->isVisible());
    w.SpTBXPopupMenu1->close();

    // No hardware and no stored choice: the virtual bus is listed, described and chosen.
    const int vb = w.FindPortItem("vb");
    QVERIFY(vb >= 0);
    QCOMPARE(w.ComboPortNum->model()->index(vb, 1).data().toString(), QString("virtual bus"));
    QCOMPARE(w.selectedPortName(), QString("vb"));
    // Columns 1.2 times as wide as their widest text as shown (with the entry's margins), the
    // description's plus 10.
    const auto* view = qobject_cast<QTreeView*>(w.ComboPortNum->view());
    QVERIFY(view != nullptr);
    const QFontMetrics fm(view->font());
    // An item view leaves the focus frame margin plus one pixel on both sides of an entry's text,
    // hence the doubling.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    QCOMPARE(view->columnWidth(0), qRound(1.2 * (fm.horizontalAdvance("vb") + margins)));
    // The 10 is added after rounding. With a text 70 pixels wide and margins of 6, 1.2 * 76 = 91.2
    // rounds to 91, and the column is 101 wide.
    QCOMPARE(view->columnWidth(1), qRound(1.2 * (fm.horizontalAdvance("virtual bus") + margins)) + 10);

    // Nothing is written before the window closes; then every key.
    QVERIFY(!env.iniExists());
    // close() returns true when the window accepts being closed. The priority and the file are
    // looked at only afterwards, since both are settled by the closing.
    QVERIFY(w.close());
    QVERIFY(w.closeStepsDone());
    QCOMPARE(getpriority(PRIO_PROCESS, 0), niceBefore);
    QCOMPARE(env.iniValue("SYS", "PROTOCOL VERSION"), std::optional<std::string>("1"));
    QCOMPARE(env.iniValue("SYS", "COM"), std::optional<std::string>("vb"));
    QCOMPARE(env.iniValue("SYS", "BAUD"), std::optional<std::string>("57143"));
    QCOMPARE(env.iniValue("SYS", "ID"), std::optional<std::string>("1"));
    QCOMPARE(env.iniValue("SYS", "ADVPING"), std::optional<std::string>("0"));
    QCOMPARE(env.iniValue("SYS", "TIMEOUTOFFSET"), std::optional<std::string>("20"));
    QCOMPARE(env.iniValue("SYS", "INTERVALTIME"), std::optional<std::string>("50"));
    QCOMPARE(env.iniValue("SYS", "OVER3M"), std::optional<std::string>("0"));
    // The key is looked for at start-up but not added at close, so a file that never had it does
    // not gain it.
    QVERIFY(!env.iniValue("SYS", "SysWrite"));
    QCOMPARE(env.iniValue("FORM", "POS.XSize"), std::optional<std::string>("560"));
    QVERIFY(env.iniValue("FORM", "POS.X") && env.iniValue("FORM", "POS.YSize"));
}

void StartupTest::over3M() {
    TestEnvironment env;
    env.writeIni("[SYS]\nOVER3M=1\n");
    gui::TForm1 w(env.Options());
    w.show();
    QVERIFY(w.OVER3M);
    QCOMPARE(w.SysMaxBaudrate, 4000000u);
    QCOMPARE(w.windowTitle(), versionCaption() + " [OVER3M]");
    // Four more than the 23 of the default list: two rates above 3000000, and 2500000 and 2250000
    // below it. With two rates ahead of 3000000 at index 2, 2500000 lands at index 3.
    QCOMPARE(w.BaudrateComboBox->count(), 27);
    QCOMPARE(w.BaudrateComboBox->itemText(0), QString("4000000"));
    QCOMPARE(w.BaudrateComboBox->itemText(3), QString("2500000"));
    QCOMPARE(w.BaudrateComboBox->currentText(), QString("57143"));
    w.close();
    // The switch has to survive the rewriting at close, or the next start would fall back to the
    // shorter rate list.
    QCOMPARE(env.iniValue("SYS", "OVER3M"), std::optional<std::string>("1"));
}

void StartupTest::storedProtocolVersion_data() {
    // Each row gives the stored text, the generation that must be bound and the text of the first
    // status panel. Stored 0 to 3 are taken as they are; the other rows, whether outside that
    // range, too large or not a number, fall back to 1. The panel names generations 2 and 3 and
    // stays empty for 0 and 1.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("bound");
    QTest::addColumn<QString>("panel");
    QTest::newRow("0 binds nothing") << "0" << 0 << "";
    QTest::newRow("2") << "2" << 2 << "DYNAMIXEL2";
    QTest::newRow("3") << "3" << 3 << "DYNAMIXEL2(PRO)";
    QTest::newRow("5 means 1") << "5" << 1 << "";
    QTest::newRow("negative means 1") << "-4" << 1 << "";
    QTest::newRow("too large for an integer") << "99999999999" << 1 << "";
    QTest::newRow("junk") << "two" << 1 << "";
}

void StartupTest::storedProtocolVersion() {
    QFETCH(QString, stored);
    QFETCH(int, bound);
    QFETCH(QString, panel);
    TestEnvironment env;
    env.writeIni("[SYS]\nPROTOCOL VERSION=" + stored.toStdString() + "\n");
    VirtualBusProcess bus({"--demo"}, "pv");
    QVERIFY(bus.started());
    // Made before the window so that the warning in the row for 0 is answered at once. A real
    // message box would wait for a click and hold up the test.
    DialogRecorder dialogs;
    {
        gui::TForm1 w(env.Options());
        w.show();
        QCOMPARE(w.VARNEL_VER, bound);
        // Generation 0 is a valid state without a library: the window still opens, but scan and
        // reset are off and opening a port fails.
        QCOMPARE(w.busLibrary().loaded(), bound != 0);
        QCOMPARE(w.StatusPanel0->text(), panel);
        QCOMPARE(w.SpTBXItem1->isChecked(), bound == 1);
        QCOMPARE(w.SpTBXItem2->isChecked(), bound == 2);
        QCOMPARE(w.SpTBXItem3->isChecked(), bound == 3);
        QCOMPARE(w.ActionScanStart->isEnabled(), bound != 0);
        QCOMPARE(w.ActionDXReset->isEnabled(), bound != 0);
        if (bound == 0) {
            // Without a library the port cannot open.
            QVERIFY(SelectPort(w, "pv"));
            w.PortOpenButton->click();
            QCOMPARE(w.devid, VarnelHandle{0});
            // The click alone would leave the button pressed, so a failed open has to release it
            // again.
            QVERIFY(!w.PortOpenButton->isChecked());
            QVERIFY2(dialogs.saw("WARNING", "Cannot open COM port."), qPrintable(dialogs.summary()));
        }
        w.close();
    }
    // What is stored at close is the bound generation, not the text that was read: "5" and "two"
    // come back as "1", while "0" stays "0".
    QCOMPARE(env.iniValue("SYS", "PROTOCOL VERSION"), std::optional<std::string>(std::to_string(bound)));
}

void StartupTest::junkSettingsKeepEveryKey() {
    TestEnvironment env;
    // One file with many kinds of damage: text outside a section, a broken section header, a line
    // without "=", values out of range or of the wrong type, an empty value, blanks around a
    // number and a very long line. The keys after each damaged line must still be read. POS.Y is
    // the largest 32-bit integer, so adding a height to it does not fit an int.
    env.writeIni(std::string("garbage before any section\n[[[\n[SYS]\nno equals sign\n"
                             "INTERVALTIME=5000\nTIMEOUTOFFSET=-3\nID=9999\nBAUD=fast\nCOM=ttyGONE\n"
                             "ADVPING=maybe\nSysWrite=1\nOVER3M=\nPROTOCOL VERSION= 1 \n") +
                 "LONG=" + std::string(100000, 'x') + "\n[FORM]\nPOS.X=-99999999\nPOS.Y=2147483647\n"
                 "POS.YSize=99999999\nPOS.XSize=99999\n");
    VirtualBusProcess bus({"--demo"}, "jb");
    QVERIFY(bus.started());
    {
        gui::TForm1 w(env.Options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Out of range: the spin items stay as designed and the interval is not set.
        QCOMPARE(w.autoUpdateIntervalValue(), 10.0);
        QCOMPARE(w.AutoUpdateInterval, 0);
        QCOMPARE(w.timeoutOffsetValue(), 1.0);
        // Unlike the two menu items, which refuse a value out of range, the ID box takes the
        // nearest limit: 9999 becomes 255.
        QCOMPARE(w.SetIDComboBox->value(), 255);
        QCOMPARE(w.BaudrateComboBox->currentText(), QString("57143"));
        QVERIFY(!w.Ping2CheckBox->isChecked());
        QVERIFY(!w.OVER3M);
        QVERIFY(!w.SysWriteButton->isHidden());
        QCOMPARE(w.VARNEL_VER, 1);
        // The stored port is gone: nothing is chosen, not even the virtual bus.
        QVERIFY(w.FindPortItem("jb") >= 0);
        QCOMPARE(w.ComboPortNum->currentIndex(), -1);
        // The window is on the screen, as wide as designed and at least as tall as its minimum.
        const QRect screen = w.screen()->virtualGeometry();
        const QRect f = w.frameGeometry();
        QVERIFY2(f.left() >= screen.left() + 5 && f.top() >= screen.top() + 5,
                 qPrintable(QString("%1,%2").arg(f.left()).arg(f.top())));
        // QRect::right() is left + width - 1, the last pixel inside. The strict comparison with
        // right() - 4 therefore asks for at least 5 pixels of distance, the same as on the left
        // and top.
        QVERIFY(f.right() < screen.right() - 4);
        QVERIFY(f.bottom() < screen.bottom() - 4);
        QCOMPARE(w.width(), 560);
        QVERIFY(w.height() >= 500);
        w.close();
    }
    // The value shown by the menu item is saved, not AutoUpdateInterval, which is still 0 here.
    // The next start thus finds a value within the range.
    QCOMPARE(env.iniValue("SYS", "INTERVALTIME"), std::optional<std::string>("10"));
    QCOMPARE(env.iniValue("SYS", "TIMEOUTOFFSET"), std::optional<std::string>("1"));
    QCOMPARE(env.iniValue("SYS", "ID"), std::optional<std::string>("255"));
    QCOMPARE(env.iniValue("SYS", "BAUD"), std::optional<std::string>("57143"));
    // Nothing chosen: the stored port stays as it was; the key the window never writes stays too.
    QCOMPARE(env.iniValue("SYS", "COM"), std::optional<std::string>("ttyGONE"));
    QCOMPARE(env.iniValue("SYS", "SysWrite"), std::optional<std::string>("1"));
    QCOMPARE(env.iniValue("SYS", "LONG")->size(), std::size_t{100000});
    QCOMPARE(env.iniValue("SYS", "PROTOCOL VERSION"), std::optional<std::string>("1"));
}

void StartupTest::settingsWrittenOnlyAtClose() {
    TestEnvironment env;
    env.writeIni("[SYS]\nCOM=wb\nBAUD=1000000\n");
    VirtualBusProcess bus({"--demo"}, "wb");
    QVERIFY(bus.started());
    gui::TForm1 w(env.Options());
    w.show();
    QCOMPARE(w.selectedPortName(), QString("wb"));
    QCOMPARE(w.BaudrateComboBox->currentText(), QString("1000000"));
    // Taken after the window is made and shown, so it covers everything done from here to close().
    // The equal time further down shows that neither the changed controls, nor opening the port,
    // nor the protocol switch touched the file.
    const auto before = fs::last_write_time(env.iniPath());

    w.SetIDComboBox->setValue(42);
    w.Ping2CheckBox->setChecked(true);
    w.setTimeoutOffsetItem(35);
    w.setAutoUpdateIntervalItem(120);
    QCOMPARE(w.AutoUpdateInterval, 120);
    // Puts the rate into the edit field as typing would, without choosing a list entry. The port
    // is opened with this text in place, and it is the text stored at close.
    w.BaudrateComboBox->setEditText("500000");
    w.PortOpenButton->click();
    QVERIFY(w.comactive());
    w.SpTBXItem2->trigger();  // closes the port; generation 2 is written
    QVERIFY(!w.comactive());
    QCOMPARE(fs::last_write_time(env.iniPath()), before);

    w.close();
    QCOMPARE(env.iniValue("SYS", "PROTOCOL VERSION"), std::optional<std::string>("2"));
    QCOMPARE(env.iniValue("SYS", "COM"), std::optional<std::string>("wb"));
    QCOMPARE(env.iniValue("SYS", "BAUD"), std::optional<std::string>("500000"));
    QCOMPARE(env.iniValue("SYS", "ID"), std::optional<std::string>("42"));
    QCOMPARE(env.iniValue("SYS", "ADVPING"), std::optional<std::string>("1"));
    QCOMPARE(env.iniValue("SYS", "TIMEOUTOFFSET"), std::optional<std::string>("35"));
    QCOMPARE(env.iniValue("SYS", "INTERVALTIME"), std::optional<std::string>("120"));
    QCOMPARE(env.iniValue("FORM", "POS.X"), std::optional<std::string>(std::to_string(w.x())));
    QCOMPARE(env.iniValue("FORM", "POS.Y"), std::optional<std::string>(std::to_string(w.y())));
}

// A settings file that cannot be written (here a folder stands at its path) is not lost without a word:
// closing says which keys were not saved, in the error dialog.
void StartupTest::settingsThatCannotBeSavedAreReported() {
    TestEnvironment env;
    fs::create_directories(env.iniPath());
    DialogRecorder dialogs;
    {
        gui::TForm1 w(env.Options());
        w.show();
        w.SetIDComboBox->setValue(42);
        // A failed save must not keep the window open: it reports the loss, still accepts the
        // close and finishes its closing steps.
        QVERIFY(w.close());
        QVERIFY(w.closeStepsDone());
    }
    QCOMPARE(dialogs.seen.size(), std::size_t{1});
    QCOMPARE(dialogs.seen[0].caption, QString("ERROR"));
    QCOMPARE(dialogs.seen[0].kind, gui::DialogKind::Error);
    // COM is not among the lost keys, because this environment has neither hardware nor a virtual
    // bus: with no port chosen there is nothing to store. The keys of the FORM section appear
    // together as POS.
    QCOMPARE(dialogs.seen[0].text,
             "The settings could not all be saved to " + QString::fromStdString(env.iniPath().string()) +
                 ".\nNot saved: PROTOCOL VERSION, BAUD, ID, ADVPING, TIMEOUTOFFSET, INTERVALTIME, OVER3M, POS.");

    // A file that takes the writes gives no dialog.
    fs::remove(env.iniPath());
    DialogRecorder quiet;
    {
        gui::TForm1 w(env.Options());
        w.show();
        QVERIFY(w.close());
    }
    QVERIFY2(quiet.seen.empty(), qPrintable(quiet.summary()));
    // The 42 set in the first window was lost with the failed save, so the second window started
    // from the default 1 and stored that.
    QCOMPARE(env.iniValue("SYS", "ID"), std::optional<std::string>("1"));
}

void StartupTest::firstStartChoosesAPort() {
    TestEnvironment env;
    // A machine with a real UART, the demo bus, and later a USB adapter.
    env.devices.addSerialCorePort("devices/pnp0/00:00", "serial", "ttyS0", 4);
    // Makes a new window for each call and destroys it without close(), so no choice is stored. If
    // one were, the later calls would find it and no longer test the default.
    auto chosen = [&] {
        gui::TForm1 w(env.Options(false));
        const QString name = w.selectedPortName();
        return name;
    };
    // The three results together show the order of preference: a USB adapter before a virtual bus,
    // and a virtual bus before a built-in serial port. Each port is added while the earlier ones
    // are still listed.
    QCOMPARE(chosen(), QString("ttyS0"));
    {
        VirtualBusProcess bus({"--demo"}, "demo");
        QVERIFY(bus.started());
        QCOMPARE(chosen(), QString("demo"));
        env.devices.addUsbSerialTty(env.devices.addUsbDevice({}), "ttyUSB0");
        QCOMPARE(chosen(), QString("ttyUSB0"));
    }
    // A stored choice, even of a port that is gone, is the user's: no default then.
    env.writeIni("[SYS]\nCOM=ttyUSB9\n");
    // ttyS0 and ttyUSB0 are both still listed here, so the empty name comes from the stored
    // ttyUSB9 and not from a lack of ports.
    QCOMPARE(chosen(), QString());
}

void StartupTest::commandLinePortAndRate() {
    TestEnvironment env;
    env.writeIni("[SYS]\nCOM=ttyUSB0\nBAUD=57143\n");
    // The stored port really exists in the device tree. It would be chosen without the option, so
    // the result below shows the command line winning over a usable stored choice.
    env.devices.addUsbSerialTty(env.devices.addUsbDevice({}), "ttyUSB0");
    VirtualBusProcess bus({"--demo"}, "cl");
    QVERIFY(bus.started());
    gui::TForm1Options o = env.Options();
    o.startPort = "cl";
    o.startBaud = "1000000";
    {
        DialogRecorder dialogs;
        gui::TForm1 w(o);
        w.show();
        QCOMPARE(w.selectedPortName(), QString("cl"));
        QCOMPARE(w.BaudrateComboBox->currentText(), QString("1000000"));
        // Ready to go: Port Open, then a scan finds the demo devices at that rate.
        w.PortOpenButton->click();
        QVERIFY2(w.comactive(), qPrintable(dialogs.summary()));
        w.close();
    }
    // Stored at close like the user's own choice.
    QCOMPARE(env.iniValue("SYS", "COM"), std::optional<std::string>("cl"));
    QCOMPARE(env.iniValue("SYS", "BAUD"), std::optional<std::string>("1000000"));
    // A port given by its device path; one that is not listed leaves the stored choice in force.
    o.startPort = bus.linkPath();
    QCOMPARE(gui::TForm1(o).selectedPortName(), QString("cl"));
    o.startPort = "ttyNONE";
    // Closing the first window stored "cl". The file is rewritten so that falling back to the
    // stored port gives a name that differs from it.
    env.writeIni("[SYS]\nCOM=ttyUSB0\n");
    QCOMPARE(gui::TForm1(o).selectedPortName(), QString("ttyUSB0"));
}

void StartupTest::startOptions_data() {
    // For the rows that must be refused, port and baud are only fillers: the test returns before
    // it compares them.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::newRow("none") << QStringList{} << true << "" << "";
    QTest::newRow("both") << QStringList{"--port", "demo", "--baud", "1000000"} << true << "demo" << "1000000";
    QTest::newRow("with =") << QStringList{"--port=/dev/ttyUSB0"} << true << "/dev/ttyUSB0" << "";
    QTest::newRow("rate not a number") << QStringList{"--baud", "fast"} << false << "" << "";
    QTest::newRow("rate zero") << QStringList{"--baud", "0"} << false << "" << "";
    QTest::newRow("port without a name") << QStringList{"--port"} << false << "" << "";
    QTest::newRow("unknown option") << QStringList{"--speed", "9600"} << false << "" << "";
    QTest::newRow("stray argument") << QStringList{"demo"} << false << "" << "";
}

void StartupTest::startOptions() {
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QString error;
    // The parser takes the whole argument list, with the program's name first. Without that
    // element the first real argument would stand in its place.
    const auto o = gui::parseStartOptions(QStringList{"korven-configurator"} + args, error);
    QCOMPARE(o.has_value(), ok);
    // The error text and the result must agree: a refusal carries a message, and success leaves
    // the text empty.
    QCOMPARE(error.isEmpty(), ok);
    if (!o) return;
    // An option that was not given is compared as an empty string, which is how the rows write it.
    QCOMPARE(QString::fromStdString(o->port.value_or("")), port);
    QCOMPARE(QString::fromStdString(o->baud.value_or("")), baud);
}

void StartupTest::unusableBusLibrary_data() {
    QTest::addColumn<QString>("variant");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not a library") << "notalib";
    QTest::newRow("lacks an entry") << "nosync";
}

void StartupTest::unusableBusLibrary() {
    QFETCH(QString, variant);
    TestEnvironment env;
    gui::TForm1Options o = env.Options();
    if (variant == "missing") {
        o.busLibraryFolder = (env.root / "empty").string();
        // The folder is created but left empty, so what is missing is the library itself and not
        // its folder.
        fs::create_directories(o.busLibraryFolder);
    } else if (variant == "notalib") {
        o.busLibraryFolder = (env.root / "text").string();
        fs::create_directories(o.busLibraryFolder);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the window tries to load it.
        std::ofstream(fs::path(o.busLibraryFolder) / "varnel_x64.so") << "this is not a shared library\n";
    } else {
        o.busLibraryFolder = StandInLibraryFolder(variant.toStdString()).string();
        QVERIFY(fs::exists(fs::path(o.busLibraryFolder) / "varnel_x64.so"));
    }
    QVERIFY(constructionFails(o));
    // The start ended before any setting was written.
    QVERIFY(!env.iniExists());
}

void StartupTest::resetDisabledWithoutResetEntry() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "nr");
    QVERIFY(bus.started());
    gui::TForm1Options o = env.Options();
    o.busLibraryFolder = StandInLibraryFolder("noreset").string();
    gui::TForm1 w(o);
    w.show();
    QVERIFY(w.busLibrary().loaded());
    QVERIFY(!w.busLibrary().hasReset());
    QVERIFY(!w.ActionDXReset->isEnabled());
    QVERIFY(w.ActionScanStart->isEnabled());
    QVERIFY(SelectPort(w, "nr"));
    w.BaudrateComboBox->setEditText("1000000");
    w.PortOpenButton->click();
    QVERIFY(w.comactive());
    // Opening the port enables the device controls, but it must not switch on Reset when the
    // library cannot do it.
    QVERIFY(!w.ResetButton->isEnabled());
    QVERIFY(w.ScanButton->isEnabled());
    QVERIFY(w.ReadAllButton->isEnabled());
    w.close();
}

void StartupTest::failedSwitchFromTheMenuEndsTheProcess() {
    TestEnvironment env;
    const fs::path only1 = env.root / "gen1only";
    fs::create_directories(only1);
    // Only the library of generation 1 is in the folder, so the start succeeds and a later switch
    // to generation 2 finds nothing to load.
    fs::copy_file(fs::path(BinDir()) / "varnel_x64.so", only1 / "varnel_x64.so");
    gui::TForm1Options o = env.Options();
    o.busLibraryFolder = only1.string();
    DialogRecorder dialogs;
    gui::TForm1 w(o);
    w.show();
    int stops = 0;
    // The handler only counts, so a request to end the process can be observed while the test goes
    // on.
    w.setStopRequestedHandler([&stops] { ++stops; });

    // The current protocol again: nothing is bound anew and nothing ends.
    const std::string path = w.busLibrary().path();
    // A changed hint makes the effect of the menu command visible: choosing the current protocol
    // again writes the lamp hints anew, although the library stays bound. Lamp 7 loses its
    // designed text in the same step.
    w.MMLED[0]->setToolTip("changed");
    w.SpTBXItem1->trigger();
    QCOMPARE(stops, 0);
    QCOMPARE(w.busLibrary().path(), path);
    QCOMPARE(w.MMLED[0]->toolTip(), QString("Over Voltage"));
    QCOMPARE(w.MMLED[7]->toolTip(), QString());
    QVERIFY(dialogs.seen.empty());

    w.SpTBXItem2->trigger();
    QCOMPARE(stops, 1);
    QCOMPARE(dialogs.seen.size(), std::size_t{1});
    QCOMPARE(dialogs.seen[0].caption, QString("ERROR"));
    QCOMPARE(dialogs.seen[0].text, QString("Cannot load varnel.\nForce shut down."));
    QCOMPARE(dialogs.seen[0].kind, gui::DialogKind::Error);
}

void StartupTest::spinItemsTakeOnlyNewValuesInRange() {
    // The range is 0 to 5000 and the item starts at 1, which is why setting 1 changes nothing.
    // Both limits belong to the range, as the accepted 5000 shows for the upper one.
    gui::SpinMenuItem item("Timeout Offset [ms]", 0, 5000, 1, nullptr);
    QSignalSpy changed(&item, &gui::SpinMenuItem::valueChanged);
    QVERIFY(!item.setValue(1));      // the same value
    QVERIFY(!item.setValue(5001));   // above the range
    QVERIFY(!item.setValue(-1));     // below it
    // NaN compares false with every number, so a check that only asks "below the minimum or above
    // the maximum" would let it through.
    QVERIFY(!item.setValue(qQNaN()));
    QCOMPARE(changed.count(), 0);
    QVERIFY(item.setValue(5000));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toDouble(), 5000.0);
    QCOMPARE(item.value(), 5000.0);
}

void StartupTest::dialogFormsCentredAndKeptOnScreen() {
    TestEnvironment env;
    env.writeIni("[FORM]\nPOS.X=0\nPOS.Y=0\n");
    gui::TForm1 w(env.Options(false));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // One dialog function with what its message box must look like and the button to press. A
    // result of 0 marks the functions that return nothing, and it is then not compared.
    struct Form {
        std::function<int()> show;
        QString caption;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int result;
    };
    const std::vector<Form> forms{
        {[&] { gui::ShowInfo(&w, "i"); return 0; }, "INFORMATION", QMessageBox::Information, QMessageBox::Ok,
         QMessageBox::Ok, 0},
        {[&] { return gui::AskYesNo(&w, "q"); }, "INFORMATION", QMessageBox::Information,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, gui::dbYes},
        {[&] { gui::ShowWarning(&w, "w"); return 0; }, "WARNING", QMessageBox::Warning, QMessageBox::Ok,
         QMessageBox::Ok, 0},
        {[&] { return gui::ConfirmOkCancel(&w, "c"); }, "WARNING", QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, gui::dbCancel},
        {[&] { gui::ShowError(&w, "e"); return 0; }, "ERROR", QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
         0},
    };
    for (const Form& f : forms) {
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QPoint at;
        QPoint centred;
        bool seen = false;
        // Looks at the dialog once it is up, then presses the button.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            poll.stop();
            seen = true;
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            at = box->pos();
            const QRect main = w.frameGeometry();
            // For a main window 560 wide at x = 10 and a dialog 300 wide, x is 10 + 130 = 140. A
            // dialog 800 wide gives 10 - 120 = -110, which the final comparison raises to 10.
            centred = {main.left() + (main.width() - box->width()) / 2, main.top() + (main.height() - box->height()) / 2};
            box->button(f.press)->click();
        });
        poll.start();
        const int result = f.show();
        QVERIFY(seen);
        // The values are compared here and not in the timer's function: a failing QCOMPARE there
        // would only leave that function, before the button is pressed, and the dialog would stay
        // open.
        QCOMPARE(caption, f.caption);
        QCOMPARE(icon, f.icon);
        QCOMPARE(buttons, f.buttons);
        if (f.result != 0) QCOMPARE(result, f.result);
        // Centred on the main window, which sits in the top-left corner; at least 10 pixels inside the screen.
        QCOMPARE(at, QPoint(std::max(centred.x(), 10), std::max(centred.y(), 10)));
    }
}

void StartupTest::monitorWindowsBesideTheMainWindow() {
    TestEnvironment env;
    gui::TForm1 w(env.Options(false));
    gui::MonitorHostAdapter host(w);
    monitors::TForm2 servo(host);
    monitors::TForm3 sensor(host);
    monitors::TForm4 sonar(host);
    monitors::TForm6 imu(host);
    monitors::TForm7 io(host);
    monitors::TForm8 thermal(host);
    w.setMonitorWindows({&servo, &sensor, &sonar, &imu, &io, &thermal});
    QCOMPARE(thermal.windowTitle(), io.windowTitle());

    // The main window is not shown yet: nothing appears.
    sensor.update(&w, true);
    QVERIFY(!sensor.isVisible());

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    sensor.update(&w, true);
    QVERIFY(sensor.isVisible());
    const QRect main = w.frameGeometry();
    // left() + width() is the first pixel beside the frame; right() would be one less and overlap
    // it. A frame 560 wide at x = 100 puts the monitor at 660.
    QCOMPARE(sensor.pos(), QPoint(main.left() + main.width(), main.top()));

    // Already shown: neither moved nor shown again.
    sensor.move(sensor.pos() + QPoint(-30, 20));
    const QPoint moved = sensor.pos();
    sensor.update(&w, true);
    QCOMPARE(sensor.pos(), moved);

    sensor.update(&w, false);
    QVERIFY(!sensor.isVisible());

    // Closing the main window hides every monitor.
    sonar.update(&w, true);
    QVERIFY(sonar.isVisible());
    w.close();
    QVERIFY(!sonar.isVisible());
}

void StartupTest::movedByTheUserKeptOnScreen() {
    TestEnvironment env;
    env.writeIni("[FORM]\nPOS.X=100\nPOS.Y=50\nPOS.YSize=500\n");
    gui::TForm1 w(env.Options(false));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.pos(), QPoint(100, 50));
    QCOMPARE(w.height(), 500);
    const QRect screen = w.screen()->virtualGeometry();

    // Moved past the top-left corner, then past the bottom-right one: 10 pixels inside.
    w.move(screen.left() - 300, screen.top() - 300);
    // Checked straight after move(), without waiting for events: the position is corrected while
    // the move is being handled.
    QCOMPARE(w.frameGeometry().topLeft(), screen.topLeft() + QPoint(10, 10));
    w.move(screen.right() + 2000, screen.bottom() + 2000);
    const QRect f = w.frameGeometry();
    // For a screen 1280 wide starting at 0 and a frame 560 wide, the left edge is 1280 - 560 - 10
    // = 710. The height works the same way.
    QCOMPARE(f.topLeft(), QPoint(screen.left() + screen.width() - f.width() - 10,
                                 screen.top() + screen.height() - f.height() - 10));

    // Dragged by the top bar: the window follows the pointer.
    w.move(100, 50);
    const QPoint start = w.pos();
    // The points are relative to the panel, which travels with the window. From (300, 5) to (330,
    // 25) the pointer goes 30 right and 20 down, and the window must move by exactly that: the
    // release must not add a second shift.
    QTest::mousePress(w.Panel5, Qt::LeftButton, {}, QPoint(300, 5));
    QTest::mouseMove(w.Panel5, QPoint(330, 25));
    QTest::mouseRelease(w.Panel5, Qt::LeftButton, {}, QPoint(330, 25));
    QCOMPARE(w.pos(), start + QPoint(30, 20));
}

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
