// The bus session of the main window on real pseudo-terminals: open and close, rates, protocol switch,
// the status presentation, the port list following virtual buses and adapters, the adapter's latency.

#include "SessionTestSupport.h"

#include "app/gui/AdapterPropertiesDialog.h"
#include "bus/binding/BusAccess.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korven;
using namespace korven::gui::test;
namespace fs = std::filesystem;

namespace {

const QColor kGreen(0, 128, 0);
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);
const QString kHintTail = "<P align=\"center\"></P>";

// Reply time-out offset for the tests' exchanges: room for a slow (sanitizer) build under load.
constexpr double kTestOffsetMs = 200;

// A window on the test's bus `bus`, its rate box at `rate`, port opened with the button.
void openPort(gui::TForm1& w, const QString& bus, const QString& rate, bool roomyOffset = true) {
    if (roomyOffset && w.timeoutOffsetValue() < kTestOffsetMs) w.setTimeoutOffsetItem(kTestOffsetMs);
    QVERIFY(SelectPort(w, bus));
    w.BaudrateComboBox->setEditText(rate);
    w.PortOpenButton->click();
    QVERIFY(w.comactive());
}

// Leaves the rate box the way the user does after typing `text`.
void typeRate(gui::TForm1& w, const QString& text) {
    QLineEdit* edit = w.BaudrateComboBox->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

bool pings(gui::TForm1& w, std::uint8_t id) {
    std::uint16_t status = 0;
    return w.busEntries().Ping(w.devid, id, &status) != 0;
}

QStringList lampHints(const gui::TForm1& w) {
    QStringList hints;
    for (const QLabel* l : w.MMLED) hints << l->toolTip();
    return hints;
}

}  // namespace

class PortSessionTest : public QObject {
    Q_OBJECT
private slots:
    void openAndCloseByTheUser();
    void portHeldByAnotherProgram();
    void silentPeerIsGivenUpAndThePortOpens();
    void waitAfterTheOpenNoticeSleeps();
    void statusWordOnTheLamps_data();
    void statusWordOnTheLamps();
    void ratesRefusedAndRestored();
    void protocolSwitchWithPortOpen();
    void virtualBusStartedAndStopped();
    void burstOfNoticesGivesOneRefresh();
    void adapterLatency_data();
    void adapterLatency();
    void terminatorItemWithoutInterface();
    void blockHelpersAndImageDecoders();
};

void PortSessionTest::openAndCloseByTheUser() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "oc");
    QVERIFY(bus.started());
    DialogRecorder dialogs;
    gui::TForm1 w(env.Options());
    w.show();
    w.StatusPanel0->setText("left over");
    w.StatusPanel1->setValue(40);
    openPort(w, "oc", "1000000");

    QVERIFY(w.devid != 0);
    QCOMPARE(w.COMUserBaudrate, 1000000u);
    QCOMPARE(w.COM, QString("oc"));
    QCOMPARE(w.OldPortNum, QString("oc"));
    QVERIFY(w.PortOpenButton->isChecked());
    QCOMPARE(w.PortOpenButton->text(), QString("Port &Close"));
    QCOMPARE(w.Label12->text(), QString("[]"));
    QCOMPARE(w.StatusPanel0->text(), QString());
    QCOMPARE(w.StatusPanel1->value(), 0);
    QVERIFY(w.SetIDComboBox->isEnabled() && w.ScanButton->isEnabled() && w.ReadAllButton->isEnabled());
    QVERIFY(w.ResetButton->isEnabled());
    QVERIFY(!w.ComboPortNum->isEnabled());
    QCOMPARE(w.commIndicatorColour(), kLime);
    QCOMPARE(w.JvPanel1->toolTip(), kHintTail);
    // The AX-12 at ID 1 answers on the opened port.
    QVERIFY(pings(w, 1));
    QVERIFY(dialogs.seen.empty());

    w.PortOpenButton->click();
    QCOMPARE(w.devid, VarnelHandle{0});
    QVERIFY(!w.comactive());
    QVERIFY(!w.PortOpenButton->isChecked());
    QCOMPARE(w.PortOpenButton->text(), QString("Port &Open"));
    QCOMPARE(w.Label12->text(), QString("[]"));
    QVERIFY(!w.SetIDComboBox->isEnabled() && !w.ScanButton->isEnabled() && !w.ReadAllButton->isEnabled());
    QVERIFY(w.ComboPortNum->isEnabled());
    QCOMPARE(w.commIndicatorColour(), kGreen);
    QVERIFY(!w.RemotePortCloseAction);

    // And again: the port is free for the next open.
    openPort(w, "oc", "1000000");
    w.close();
    QCOMPARE(w.devid, VarnelHandle{0});
}

void PortSessionTest::portHeldByAnotherProgram() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "held");
    QVERIFY(bus.started());
    const int fd = ::open(bus.linkPath().c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    DialogRecorder dialogs;
    gui::TForm1 w(env.Options());
    w.show();
    QVERIFY(SelectPort(w, "held"));
    w.BaudrateComboBox->setEditText("1000000");
    w.PortOpenButton->click();
    QCOMPARE(w.devid, VarnelHandle{0});
    QVERIFY(!w.PortOpenButton->isChecked());
    QVERIFY(w.ComboPortNum->isEnabled());
    QVERIFY2(dialogs.saw("WARNING", "Cannot open COM port."), qPrintable(dialogs.summary()));
    // The status hint says why, and who holds the port.
    QVERIFY2(w.StatusPanel0->text().startsWith("held: in use by ") &&
                 w.StatusPanel0->text().contains(QString("(process %1)").arg(::getpid())),
             qPrintable(w.StatusPanel0->text()));

    // Once the other program lets go, the port opens.
    ::close(fd);
    dialogs.seen.clear();
    w.PortOpenButton->click();
    QVERIFY(w.comactive());
    QVERIFY2(dialogs.seen.empty(), qPrintable(dialogs.summary()));

    // A rate text that is not a number stops the open with a conversion error; nothing opens.
    w.PortOpenButton->click();
    w.BaudrateComboBox->setEditText("fast");
    w.PortOpenButton->click();
    QCOMPARE(w.devid, VarnelHandle{0});
    QVERIFY(dialogs.saw("ERROR", "'fast' is not a valid integer value"));
    QVERIFY(!w.PortOpenButton->isChecked());
    // A negative rate opens nothing.
    w.BaudrateComboBox->setEditText("-9600");
    w.PortOpenButton->click();
    QCOMPARE(w.devid, VarnelHandle{0});
    QVERIFY(dialogs.saw("WARNING", "Cannot open COM port."));

    // A port that never opened is not reported closed when it goes away.
    w.BaudrateComboBox->setEditText("fast");
    w.PortOpenButton->click();
    QVERIFY(!w.PortOpenButton->isChecked());
    QVERIFY(bus.stop());
    QTRY_COMPARE_WITH_TIMEOUT(w.FindPortItem("held"), -1, 5000);
    QCOMPARE(w.Label12->text(), QString("[]"));
}

void PortSessionTest::silentPeerIsGivenUpAndThePortOpens() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "silent");
    QVERIFY(bus.started());
    DialogRecorder dialogs;
    gui::TForm1 w(env.Options());
    w.show();
    // A member of the sharing channel that takes connections but never answers.
    const fs::path channel = env.runtime / "TarvixCOMSharing";
    QVERIFY(fs::is_directory(channel));
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(peer >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (channel / "1-1-silent.sock").string();
    QVERIFY(path.size() < sizeof(addr.sun_path));
    path.copy(addr.sun_path, path.size());
    QCOMPARE(::bind(peer, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    QCOMPARE(::listen(peer, 4), 0);

    // The notice to it is given up after a bounded wait and the port opens.
    openPort(w, "silent", "1000000");
    QVERIFY2(dialogs.seen.empty(), qPrintable(dialogs.summary()));
    ::close(peer);
}

void PortSessionTest::waitAfterTheOpenNoticeSleeps() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "sleep");
    QVERIFY(bus.started());
    DialogRecorder dialogs;
    gui::TForm1 w(env.Options(false));
    w.show();
    QVERIFY(SelectPort(w, "sleep"));
    // A negative rate: the notice and its 300 ms wait, then nothing opens.
    w.BaudrateComboBox->setEditText("-1");
    timespec cpu0{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    QElapsedTimer wall;
    wall.start();
    w.ActionPortOpen->trigger();
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    timespec cpu1{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double cpuMs = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) * 1e3 +
                         static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    QVERIFY(dialogs.saw("WARNING", "Cannot open COM port."));
    QVERIFY(wallMs >= 300);
    // A wait that spins takes the whole time in CPU; the whole open here stays far below that.
    QVERIFY2(cpuMs < wallMs / 4, qPrintable(QString("%1 ms of CPU in %2 ms").arg(cpuMs).arg(wallMs)));
}

void PortSessionTest::statusWordOnTheLamps_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("lit");
    QTest::addColumn<QString>("hint");
    QTest::newRow("failed exchange with bit 0") << 0x0101 << 0x01 << "FAIL";
    QTest::newRow("every error bit") << 0x00FF << 0xFF << "OK";
    QTest::newRow("clean reply") << 0x0000 << 0x00 << "OK";
    QTest::newRow("time-out") << 0x0100 << 0x00 << "FAIL";
}

void PortSessionTest::statusWordOnTheLamps() {
    QFETCH(int, status);
    QFETCH(int, lit);
    QFETCH(QString, hint);
    TestEnvironment env;
    gui::TForm1 w(env.Options(false));
    w.ShowDeviceStatus(static_cast<std::uint16_t>(status));
    for (int k = 0; k < 8; ++k) QCOMPARE(w.lampColour(k), (lit >> k & 1) != 0 ? kRed : kMaroon);
    QCOMPARE(w.commIndicatorHint(), hint);
    QCOMPARE(w.JvPanel1->toolTip(), hint + kHintTail);
    QCOMPARE(w.commIndicatorColour(), hint == "OK" ? kLime : kRed);
}

void PortSessionTest::ratesRefusedAndRestored() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "rate");
    QVERIFY(bus.started());
    DialogRecorder dialogs;
    gui::TForm1 w(env.Options());
    w.show();

    // With the port closed any different rate is refused.
    QVERIFY(!w.changecombaud(500000));
    QCOMPARE(w.BaudrateComboBox->currentText(), QString::number(w.COMUserBaudrate));

    openPort(w, "rate", "1000000");
    struct Case {
        QString typed;
        bool warned;
    };
    for (const Case& c : {Case{"199", true}, Case{"4000000", true}, Case{"3000001", true}, Case{"-5", true},
                          Case{"abc", false}, Case{"99999999999", false}, Case{"1000000", false}}) {
        dialogs.seen.clear();
        typeRate(w, c.typed);
        QCOMPARE(w.COMUserBaudrate, 1000000u);
        QCOMPARE(w.BaudrateComboBox->currentText(), QString("1000000"));
        QVERIFY(w.comactive());
        if (c.warned)
            QVERIFY2(dialogs.saw("WARNING", "Cannot change baudrate to " + c.typed + "[bps]."),
                     qPrintable(c.typed + " -> " + dialogs.summary()));
        else
            QVERIFY2(dialogs.seen.empty(), qPrintable(c.typed + " -> " + dialogs.summary()));
    }
    // The port still runs at the old rate: the AX-12 at 1000000 answers.
    QVERIFY(pings(w, 1));

    // An accepted rate really moves the port: the MX-28 at 57143 answers, the AX-12 no longer does.
    typeRate(w, "57143");
    QVERIFY2(dialogs.seen.empty(), qPrintable(dialogs.summary()));
    QCOMPARE(w.COMUserBaudrate, 57143u);
    QCOMPARE(w.BaudrateComboBox->currentText(), QString("57143"));
    QVERIFY(pings(w, 3));
    QVERIFY(!pings(w, 1));

    // A rate picked from the list applies at once.
    const int i = w.BaudrateComboBox->findText("500000");
    QVERIFY(i >= 0);
    w.BaudrateComboBox->setCurrentIndex(i);
    emit w.BaudrateComboBox->activated(i);
    QCOMPARE(w.COMUserBaudrate, 500000u);
    QVERIFY(pings(w, 4));  // the RX-28
}

void PortSessionTest::protocolSwitchWithPortOpen() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "ps");
    QVERIFY(bus.started());
    DialogRecorder dialogs;
    gui::TForm1 w(env.Options());
    w.show();
    const QStringList gen1Models = w.modelChoiceNames();
    openPort(w, "ps", "1000000");

    w.SpTBXItem2->trigger();
    QCOMPARE(w.VARNEL_VER, 2);
    QVERIFY(w.SpTBXItem2->isChecked() && !w.SpTBXItem1->isChecked());
    QCOMPARE(w.devid, VarnelHandle{0});
    QVERIFY(!w.PortOpenButton->isChecked());
    QVERIFY(!w.SetIDComboBox->isEnabled());
    QCOMPARE(w.StatusPanel0->text(), QString("DYNAMIXEL2"));
    QCOMPARE(w.DXDeviceType(), std::uint16_t{0});
    QCOMPARE(lampHints(w), QStringList({"Over Voltage", "Angle", "Over Heat", "Range", "Check SUM", "Over Load",
                                        "Instruction", "Alart"}));
    QVERIFY(w.modelChoiceNames() != gen1Models);

    // The generation-2 library talks to the XL-320 on the same bus; the open clears the protocol text.
    w.PortOpenButton->click();
    QVERIFY(w.comactive());
    QCOMPARE(w.StatusPanel0->text(), QString());
    QVERIFY(pings(w, 1));

    w.SpTBXItem3->trigger();
    QCOMPARE(w.VARNEL_VER, 3);
    QVERIFY(!w.comactive());
    QCOMPARE(w.StatusPanel0->text(), QString("DYNAMIXEL2(PRO)"));
    QCOMPARE(lampHints(w), QStringList({"", "", "", "", "", "", "", "Alart"}));

    w.SpTBXItem1->trigger();
    QCOMPARE(w.VARNEL_VER, 1);
    QCOMPARE(w.StatusPanel0->text(), QString());
    QCOMPARE(lampHints(w), QStringList({"Over Voltage", "Angle", "Over Heat", "Range", "Check SUM", "Over Load",
                                        "Instruction", ""}));
    QCOMPARE(w.modelChoiceNames(), gen1Models);
    QVERIFY2(dialogs.seen.empty(), qPrintable(dialogs.summary()));
}

void PortSessionTest::virtualBusStartedAndStopped() {
    TestEnvironment env;
    DialogRecorder dialogs;
    gui::TForm1 w(env.Options());
    w.show();
    QCOMPARE(w.FindPortItem("late"), -1);

    auto bus = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}, "late");
    QVERIFY(bus->started());
    QTRY_VERIFY_WITH_TIMEOUT(w.FindPortItem("late") >= 0, 5000);
    openPort(w, "late", "1000000");

    QVERIFY(bus->stop());
    QTRY_COMPARE_WITH_TIMEOUT(w.Label12->text(), QString("[Device] late Close"), 5000);
    QCOMPARE(w.devid, VarnelHandle{0});
    QVERIFY(!w.PortOpenButton->isChecked());
    QCOMPARE(w.FindPortItem("late"), -1);
    QVERIFY(w.ComboPortNum->isEnabled());
    QVERIFY2(dialogs.seen.empty(), qPrintable(dialogs.summary()));

    // Back again: listed, and the last opened port is chosen again.
    VirtualBusProcess again({"--demo"}, "late");
    QTRY_VERIFY_WITH_TIMEOUT(w.FindPortItem("late") >= 0, 5000);
    QCOMPARE(w.selectedPortName(), QString("late"));
}

void PortSessionTest::burstOfNoticesGivesOneRefresh() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "burst");
    QVERIFY(bus.started());
    gui::TForm1 w(env.Options(false));
    w.show();
    QSignalSpy refreshed(w.ComboPortNum->model(), &QAbstractItemModel::rowsRemoved);
    w.deviceChangeNotice();
    QVERIFY(w.Timer1->isActive());
    // The burst comes while the refresh waits (no events are served in between, so it cannot have run).
    for (int i = 0; i < 5; ++i) w.deviceChangeNotice();
    // The burst gives one refresh.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Timer1->isActive(), 5000);
    QTest::qWait(400);
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(w.FindPortItem("burst") >= 0);
}

void PortSessionTest::adapterLatency_data() {
    QTest::addColumn<QString>("stored");      // the adapter's latency timer at the open
    QTest::addColumn<int>("setInDialog");     // what the user sets in the properties dialog, 0: nothing,
                                              // -1: the adapter's setting becomes unreadable meanwhile
    QTest::addColumn<bool>("message");
    QTest::addColumn<double>("offset");
    QTest::newRow("16 ms kept") << "16" << 0 << true << 17.0;
    QTest::newRow("16 ms lowered to 2") << "16" << 2 << true << 3.0;
    QTest::newRow("2 ms") << "2" << 0 << false << 3.0;
    QTest::newRow("16 ms, second reading fails") << "16" << -1 << true << 17.0;
}

void PortSessionTest::adapterLatency() {
    QFETCH(QString, stored);
    QFETCH(int, setInDialog);
    QFETCH(bool, message);
    QFETCH(double, offset);
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "ftdi");
    QVERIFY(bus.started());
    // An FTDI adapter whose device node leads to the virtual bus's terminal.
    const fs::path port = env.devices.addUsbSerialTty(env.devices.addUsbDevice({}), "ttyUSB0", "ftdi_sio",
                                                      stored.toStdString() + "\n");
    fs::remove(env.devices.dev / "ttyUSB0");
    fs::create_symlink(bus.ptyPath(), env.devices.dev / "ttyUSB0");

    DialogRecorder dialogs;
    gui::TForm1 w(env.Options());
    w.show();
    const int row = w.FindPortItem("ttyUSB0");
    QVERIFY(row >= 0);
    QVERIFY(w.ComboPortNum->model()->index(row, 1).data().toString().contains("FT232R USB UART"));
    w.setTimeoutOffsetItem(1);

    bool dialogSeen = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* d = qobject_cast<gui::AdapterPropertiesDialog*>(QApplication::activeModalWidget());
        if (d == nullptr || !d->isVisible()) return;
        poll.stop();
        dialogSeen = true;
        if (setInDialog < 0) fs::remove(port / "latency_timer");
        if (setInDialog > 0) {
            d->findChild<QSpinBox*>()->setValue(setInDialog);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
        }
        d->reject();
    });
    poll.start();
    openPort(w, "ttyUSB0", "1000000", false);

    QCOMPARE(dialogs.saw("INFORMATION", "Latency timer is large. (" + stored +
                                            "ms)\nResponse is improved by setting a small value."),
             message);
    QCOMPARE(dialogSeen, message);
    QCOMPARE(w.timeoutOffsetValue(), offset);
    std::string written;
    std::ifstream(port / "latency_timer") >> written;
    if (setInDialog >= 0) QCOMPARE(written, setInDialog != 0 ? std::to_string(setInDialog) : stored.toStdString());
    // The port works.
    w.setTimeoutOffsetItem(kTestOffsetMs);
    QVERIFY(pings(w, 1));
}

void PortSessionTest::terminatorItemWithoutInterface() {
    TestEnvironment env;
    gui::TForm1 w(env.Options());
    w.show();
    // No "KB-401" interface is attached: reading its state fails and the item is greyed out.
    emit w.SpTBXPopupMenu1->aboutToShow();
    QVERIFY(!w.TerminatorSpTBXItem->isEnabled());
}

void PortSessionTest::blockHelpersAndImageDecoders() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "block");
    QVERIFY(bus.started());
    gui::TForm1 w(env.Options(false));
    w.show();
    openPort(w, "block", "1000000");

    // Goal position and moving speed of the AX-12 as one 4-byte value, least significant byte first.
    std::uint16_t status = 0xFFFF;
    QVERIFY(WriteBlock4(w.busEntries(), w.devid, 1, 30, 0x00400123u, status) != 0);
    QCOMPARE(status, std::uint16_t{0});
    std::uint32_t value = 0;
    QVERIFY(ReadBlock4(w.busEntries(), w.devid, 1, 30, value, status) != 0);
    QCOMPARE(value, 0x00400123u);
    std::uint16_t word = 0;
    QVERIFY(w.busEntries().ReadWordData(w.devid, 1, 30, &word, &status) != 0);
    QCOMPARE(word, std::uint16_t{0x0123});
    // An absent device: no success, a failed status word.
    QCOMPARE(ReadBlock4(w.busEntries(), w.devid, 77, 30, value, status), 0);
    QVERIFY(status >= 0x100);

    // Without the block entries the helpers make no call.
    const BusEntries none{};
    status = 7;
    QCOMPARE(ReadBlock4(none, w.devid, 1, 30, value, status), 0);
    QCOMPARE(WriteBlock4(none, w.devid, 1, 30, value, status), 0);
    QCOMPARE(status, std::uint16_t{7});

    const std::uint8_t image[] = {0xFF, 0xF7, 0x00, 0x04, 0xFF, 0x03, 0x00, 0xF8, 0x34, 0x12, 0xFE, 0xFF};
    QCOMPARE(DecodeSignMagnitude11(image), -1023);      // bits 11 to 15 ignored
    QCOMPARE(DecodeSignMagnitude11(image + 2), 0);      // sign without magnitude
    QCOMPARE(DecodeSignMagnitude11(image + 4), 1023);
    QCOMPARE(DecodeSignMagnitude11(image + 6), 0);
    QCOMPARE(LoadUInt16(image + 8), std::uint16_t{0x1234});
    QCOMPARE(LoadInt16(image + 10), std::int16_t{-2});
    QCOMPARE(LoadInt32(image + 8), static_cast<std::int32_t>(0xFFFE1234u));
}

QTEST_MAIN(PortSessionTest)
#include "PortSessionTest.moc"
