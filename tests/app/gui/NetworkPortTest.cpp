// Network ports in the main window, through Debian's ser2net on the loopback in front of a virtual bus:
// the "Add Network Port..." entry and its dialog, the ports remembered in the settings file and listed
// after the local ones, the round trip in the status bar, and a server that goes away mid-session (the
// port closes, a notice offers to reconnect, and Reconnect works once the server is back).

#include "SessionTestSupport.h"

#include "app/gui/NetworkPortActions.h"
#include "app/gui/NetworkPortDialog.h"
#include "tests/support/SerialServerProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace korven;
using namespace korven::gui::test;
using testsupport::SerialServerProcess;

class NetworkPortTest : public QObject {
    Q_OBJECT
private slots:
    void dialogOffersOnlyNamesThatOpen();
    void addedPortsAreRememberedAndListedAfterTheLocalOnes();
    void aServerThatGoesAwayIsOfferedAReconnect();
};

void NetworkPortTest::dialogOffersOnlyNamesThatOpen() {
    gui::NetworkPortDialog d;
    const struct {
        int scheme;
        QString host;
        int port;
        bool ok;
        QString name;
    } cases[] = {
        {0, "", 2217, false, "rfc2217://:2217"},
        {0, "robot.local", 2217, true, "rfc2217://robot.local:2217"},
        {1, "192.168.1.20", 4000, true, "tcp://192.168.1.20:4000"},
        {0, "fd00::2", 2000, true, "rfc2217://[fd00::2]:2000"},
        {0, "[::1]", 2000, true, "rfc2217://[::1]:2000"},
        {1, "ro bot", 2000, false, "tcp://ro bot:2000"},
    };
    for (const auto& c : cases) {
        d.SchemeComboBox->setCurrentIndex(c.scheme);
        d.HostEdit->setText(c.host);
        d.PortSpinBox->setValue(c.port);
        QCOMPARE(d.portName(), c.name);
        QVERIFY2(d.OkButton->isEnabled() == c.ok, qPrintable(c.name + ": " + d.NameLabel->text()));
    }
    d.HostEdit->setText("ro bot");
    QVERIFY(d.NameLabel->text().startsWith("malformed network port tcp://ro bot:2000: write tcp://HOST:PORT"));
}

void NetworkPortTest::addedPortsAreRememberedAndListedAfterTheLocalOnes() {
    TestEnvironment env;
    VirtualBusProcess bus({"--demo"}, "vb");
    QVERIFY(bus.started());
    {
        gui::TForm1 w(env.Options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int local = w.FindPortItem("vb");
        QVERIFY(local >= 0);
        const int rows = w.ComboPortNum->count();
        QCOMPARE(w.ComboPortNum->itemText(rows - 1), gui::NetworkPortActions::kAddEntryText);

        // Picking the entry opens the dialog and leaves the choice as it was.
        w.ComboPortNum->setCurrentIndex(local);
        bool dialogShown = false;
        // The dialog runs its own loop: it is answered from a timer of that loop once it is up.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, &w, [&] {
            auto* d = qobject_cast<gui::NetworkPortDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) return;
            answer.stop();
            dialogShown = true;
            d->HostEdit->setText("127.0.0.1");
            d->PortSpinBox->setValue(4001);
            d->OkButton->click();
        });
        answer.start();
        w.ComboPortNum->setCurrentIndex(rows - 1);
        QCOMPARE(w.ComboPortNum->currentIndex(), local);  // never left on the entry
        emit w.ComboPortNum->activated(rows - 1);
        QTRY_VERIFY(dialogShown);
        QTRY_COMPARE(w.selectedPortName(), QString("rfc2217://127.0.0.1:4001"));
        QVERIFY(w.networkPorts->add("tcp://[::1]:4002"));
        QVERIFY(!w.networkPorts->add("tcp://robot"));  // no port number: nothing to remember

        // After the local ports, in the order added, then the entry.
        QVERIFY(w.FindPortItem("vb") < w.FindPortItem("rfc2217://127.0.0.1:4001"));
        QCOMPARE(w.FindPortItem("tcp://[::1]:4002"), w.FindPortItem("rfc2217://127.0.0.1:4001") + 1);
        QCOMPARE(w.ComboPortNum->itemText(w.ComboPortNum->count() - 1), gui::NetworkPortActions::kAddEntryText);
        QCOMPARE(w.selectedPortName(), QString("tcp://[::1]:4002"));
        // Forgotten again from the port box's menu.
        QVERIFY(w.networkPorts->ActionNetworkPortForget->isEnabled());
        w.networkPorts->ActionNetworkPortForget->trigger();
        QCOMPARE(w.FindPortItem("tcp://[::1]:4002"), -1);
        w.ComboPortNum->setCurrentIndex(w.FindPortItem("rfc2217://127.0.0.1:4001"));
        w.close();
    }
    // Beside the other keys, which keep their form; the selected network port is the stored port.
    QCOMPARE(env.iniValue("NETWORK", "PORTS.Count"), std::optional<std::string>("1"));
    QCOMPARE(env.iniValue("NETWORK", "PORTS.0"), std::optional<std::string>("rfc2217://127.0.0.1:4001"));
    QCOMPARE(env.iniValue("SYS", "COM"), std::optional<std::string>("rfc2217://127.0.0.1:4001"));
    gui::TForm1 again(env.Options());
    QCOMPARE(again.selectedPortName(), QString("rfc2217://127.0.0.1:4001"));
    QVERIFY(again.FindPortItem("vb") >= 0);
}

void NetworkPortTest::aServerThatGoesAwayIsOfferedAReconnect() {
    if (!SerialServerProcess::available()) QSKIP("ser2net is not installed (scripts/install-deps.sh)");
    TestEnvironment env;
    DialogRecorder dialogs;
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"AX-12:1:1:1"}), "vb");
    QVERIFY(bus.started());
    SerialServerProcess server(bus.ptyPath(), SerialServerProcess::Mode::Rfc2217, 1'000'000);
    QVERIFY(server.started());
    gui::TForm1 w(env.Options());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString url = QString::fromStdString(server.url());
    QVERIFY(w.networkPorts->add(url));
    w.setTimeoutOffsetItem(100);
    w.BaudrateComboBox->setEditText("1000000");
    w.PortOpenButton->click();
    QVERIFY2(w.comactive(), qPrintable(dialogs.summary()));
    QVERIFY(w.networkPorts->RoundTripLabel->isVisible());
    QVERIFY(w.networkPorts->RoundTripLabel->text().startsWith("Round trip "));
    QVERIFY(w.networkPorts->RoundTripLabel->text().endsWith(" ms"));
    w.ActionDXReadAll->trigger();
    QCOMPARE(int(w.DXMemoryMap()[3]), 1);  // the device's ID, read over the network

    // The server goes: the port closes as a vanished local port does, and the notice says why.
    server.kill();
    w.ActionDXReadAll->trigger();  // fails on the broken line
    QTRY_VERIFY_WITH_TIMEOUT(!w.PortOpenButton->isChecked(), 5000);
    QVERIFY(!w.comactive());
    QVERIFY(w.ComboPortNum->isEnabled());
    QCOMPARE(w.Label12->text(), "[Network] " + url + " Close");
    QVERIFY(w.networkPorts->ReconnectButton->isVisible());
    QCOMPARE(w.networkPorts->ReconnectLabel->text(), "Lost " + url + ": the server closed the connection.");
    QVERIFY(!w.networkPorts->RoundTripLabel->isVisible());

    // Reconnect while it is still away: refused as any port that does not open, the notice stays.
    w.networkPorts->ReconnectButton->click();
    QVERIFY(!w.comactive());
    QVERIFY(dialogs.saw("WARNING", "Cannot open COM port."));
    QVERIFY(w.networkPorts->ReconnectButton->isVisible());

    // Back: Reconnect opens it and the device reads again.
    QVERIFY(server.start());
    w.networkPorts->ReconnectButton->click();
    QVERIFY2(w.comactive(), qPrintable(dialogs.summary()));
    QVERIFY(!w.networkPorts->ReconnectButton->isVisible());
    QCOMPARE(int(w.DXMemoryMap()[3]), 0);  // the image starts empty at the open
    w.ActionDXReadAll->trigger();
    QCOMPARE(int(w.DXMemoryMap()[3]), 1);
    w.PortOpenButton->click();
}

QTEST_MAIN(NetworkPortTest)
#include "NetworkPortTest.moc"
