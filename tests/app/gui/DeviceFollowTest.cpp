// The window follows its device: a write of the ID or rate while auto update runs, the device list's rows
// after moves and a factory reset, the list's keys, and the "not answering" state of a silent device.
// KORVEN_SCREENSHOT=<file.png> grabs the window while a device does not answer.
#include "WindowHarness.h"

#include "ops/workers/TMMThreadAutoUpdate.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <thread>

using namespace korven;
using namespace korven::gui::test;

namespace {

QString joined(const std::vector<std::string>& l) {
    QStringList out;
    for (const std::string& s : l) out << QString::fromStdString(s);
    return out.join(", ");
}

// Waits (without serving the window's events) until the auto-update worker completes another read, so that
// its result waits, unshown, in the window's queue.
bool AnotherReadPending(const gui::TForm1& w) {
    const std::int64_t before = w.MMThreadAutoUpdate->cycles();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w.MMThreadAutoUpdate->cycles() == before)
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool StartAutoUpdate(WindowHarness& h) {
    h->setAutoUpdateIntervalItem(5);
    h->ActionAutoUpdateStart->trigger();
    return WaitFor([&] { return h->MMThreadAutoUpdate && h->MMThreadAutoUpdate->cycles() >= 2; }, 10000);
}

}  // namespace

class DeviceFollowTest : public QObject {
    Q_OBJECT
private slots:
    // With auto update on, a written ID or rate is followed: the ID box, the port, the list and the grid
    // show the device where it now answers, and auto update goes on reading it there. A read made just
    // before the write waits in the queue and must not take the window back.
    void followsAWriteWhileAutoUpdateRuns_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("generation");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");  // "id model rate" of the list's only row
        QTest::newRow("AX-12 ID") << "12:8:1:1" << 1 << 8 << 1000000 << 3 << "9" << "9 AX-12 1000000";
        QTest::newRow("AX-12 rate") << "12:8:1:1" << 1 << 8 << 1000000 << 4 << "3 (500000)" << "8 AX-12 500000";
        QTest::newRow("XM430 ID") << "1020:8:3:3" << 3 << 8 << 1000000 << 7 << "9" << "9 XM430-W350 1000000";
        QTest::newRow("XM430 rate") << "1020:8:3:3" << 3 << 8 << 1000000 << 8 << "1 (57600)" << "8 XM430-W350 57600";
    }
    void followsAWriteWhileAutoUpdateRuns() {
        QFETCH(QString, device);
        QFETCH(int, generation);
        QFETCH(int, id);
        QFETCH(int, rate);
        QFETCH(int, address);
        QFETCH(QString, text);
        QFETCH(QString, after);
        VirtualBusProcess bus({"--device", device.toStdString()});
        WindowHarness h({.generation = generation});
        QVERIFY(h.openPort(bus, static_cast<std::uint32_t>(rate)));
        h->SetIDComboBox->setValue(id);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 1);
        QVERIFY(StartAutoUpdate(h));

        int shown = 0;
        QObject::connect(&h.w(), &gui::TForm1::autoUpdateDataShown, &h.w(), [&] { ++shown; });
        QVERIFY(AnotherReadPending(h.w()));
        h.editCell(address, text);
        const QStringList want = after.split(' ');
        QCOMPARE(h->SetIDComboBox->value(), want[0].toInt());
        QCOMPARE(h->COMUserBaudrate, want[2].toUInt());
        shown = 0;
        QVERIFY2(WaitFor([&] { return shown >= 3; }, 10000),
                 qPrintable(QString("ID box %1, port %2").arg(h->SetIDComboBox->value()).arg(h->COMUserBaudrate)));
        QCOMPARE(h->SetIDComboBox->value(), want[0].toInt());
        QCOMPARE(h->COMUserBaudrate, want[2].toUInt());
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QCOMPARE(joined(h.deviceList()), after);
        QVERIFY(!h->answers().silent());
        h->ActionAutoUpdateStop->trigger();
        // The grid shows the new value once the worker has ended (its last image is no older one).
        QCOMPARE(h->SetIDComboBox->value(), want[0].toInt());
        QCOMPARE(h->COMUserBaudrate, want[2].toUInt());
    }

    // An ID typed while auto update runs stops it; its last image, of the old target, leaves the typed ID.
    void typedIdIsKeptWhileAutoUpdateRuns() {
        VirtualBusProcess bus({"--device", "12:1:1:1", "--device", "18:2:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->ActionDXReadAll->trigger();
        QVERIFY(StartAutoUpdate(h));
        QVERIFY(AnotherReadPending(h.w()));
        h->SetIDComboBox->setValue(2);
        QVERIFY(!h->AssignedMMThreadAutUpdate());
        QCOMPARE(h->SetIDComboBox->value(), 2);
        QCOMPARE(h.valueText(3), std::string());
        h->ActionDXReadAll->trigger();
        QCOMPARE(joined(h.deviceList()), QString("1 AX-12 1000000, 2 AX-18 1000000"));
    }

    // Rows follow their device through moves of its ID and rate and through a factory reset; the other
    // devices stay listed. Up, Down and Enter select a row as a click does.
    void listRowsFollowTheirDevices() {
        VirtualBusProcess bus({"--device", "12:1:1:1", "--device", "18:2:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        for (int id : {1, 2}) {
            h->SetIDComboBox->setValue(id);
            h->ActionDXReadAll->trigger();
        }
        QCOMPARE(joined(h.deviceList()), QString("1 AX-12 1000000, 2 AX-18 1000000"));
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        for (const auto& [address, text, list] :
             {std::tuple{3, "7", "2 AX-18 1000000, 7 AX-12 1000000"}, std::tuple{3, "9", "2 AX-18 1000000, 9 AX-12 1000000"},
              std::tuple{4, "3 (500000)", "2 AX-18 1000000, 9 AX-12 500000"}}) {
            h.editCell(address, text);
            h->ActionDXReadAll->trigger();  // a read of the moved device adds no second row
            QCOMPARE(joined(h.deviceList()), QString(list));
        }
        QCOMPARE(h->COMUserBaudrate, 500000U);

        // The factory reset brings the AX-12 back to ID 1 at 1000000; the AX-18 stays listed.
        h->ActionDXReset->trigger();
        QCOMPARE(h->SetIDComboBox->value(), 1);
        QCOMPARE(h->COMUserBaudrate, 1000000U);
        QCOMPARE(joined(h.deviceList()), QString("1 AX-12 1000000, 2 AX-18 1000000"));

        // The keys: Down selects the AX-18, Up the AX-12 again, Enter reads the row's device.
        QTreeWidget* list = h->DeviceListColumnListBox;
        list->setCurrentItem(list->topLevelItem(0));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(h->SetIDComboBox->value(), 2);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{18});
        QCOMPARE(h.valueText(3), std::string("2"));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(h->SetIDComboBox->value(), 1);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        h->SetIDComboBox->setValue(50);  // forgets the image
        QVERIFY(!h->DoEdit);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(h->SetIDComboBox->value(), 1);
        QVERIFY(h->DoEdit);
        QCOMPARE(h.valueText(3), std::string("1"));
    }

    // A device that stops answering during auto update: the status bar names it and the time, its row is
    // marked, the values are greyed; this outlives the auto update giving up, and ends when the device
    // answers again (to Read All, or to a running auto update).
    void notAnsweringIsShownUntilTheDeviceAnswers() {
        VirtualBusProcess bus({"--device", "12:1:1:1", "--device", "18:2:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000, 20));
        for (int id : {2, 1}) {
            h->SetIDComboBox->setValue(id);
            h->ActionDXReadAll->trigger();
        }
        QVERIFY(StartAutoUpdate(h));
        QVERIFY(h->NotAnsweringLabel->isHidden());
        QVERIFY(!h->SG->tableModel().valuesStale());

        QVERIFY(bus.control("fault 1 1 drop").find("ok") != std::string::npos);
        QVERIFY(WaitFor([&] { return !h->NotAnsweringLabel->isHidden(); }, 10000));
        const QString text = h->NotAnsweringLabel->text();
        QVERIFY2(QRegularExpression("^ID 1 \\(AX-12\\) not answering since \\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch(),
                 qPrintable(text));
        QCOMPARE(h->NotAnsweringLabel->toolTip(), QString(text).replace("(AX-12)", "(AX-12) at 1000000 bit/s"));
        const auto marked = [&](int row) {
            const QTreeWidgetItem* it = h->DeviceListColumnListBox->topLevelItem(row);
            return it->toolTip(0) == h->NotAnsweringLabel->toolTip() && it->foreground(0).color() == QColor(192, 0, 0) && it->font(1).italic();
        };
        QVERIFY(marked(0));
        QVERIFY(!marked(1));
        QVERIFY(h->SG->tableModel().valuesStale());
        const QModelIndex value = h->SG->tableModel().index(0, 2);
        QCOMPARE(h->SG->tableModel().data(value, Qt::ForegroundRole).value<QColor>(), QColor(150, 150, 150));

        // Auto update gives up; its last image does not end the state.
        QVERIFY(WaitFor([&] { return !h->AssignedMMThreadAutUpdate(); }, 30000));
        QVERIFY(!h->AutoUpdateButton->isChecked());
        QVERIFY(!h->NotAnsweringLabel->isHidden());
        QVERIFY(marked(0));
        QVERIFY(h->SG->tableModel().valuesStale());

        const QByteArray shot = qgetenv("KORVEN_SCREENSHOT");
        if (!shot.isEmpty()) {
            QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
            QVERIFY(h->grab().save(QString::fromLocal8Bit(shot)));
        }

        // Back: Read All ends the state.
        QVERIFY(bus.control("fault 1 1 none").find("ok") != std::string::npos);
        h->ActionDXReadAll->trigger();
        QVERIFY(h->NotAnsweringLabel->isHidden());
        QVERIFY(!marked(0));
        QVERIFY(!h->SG->tableModel().valuesStale());

        // Silent again, then back while auto update still runs: its next read ends the state. The test holds
        // the bus lock while the device comes back, so that auto update cannot give up meanwhile.
        QVERIFY(bus.control("fault 1 1 drop").find("ok") != std::string::npos);
        h->ActionAutoUpdateStart->trigger();
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QVERIFY(WaitFor([&] { return !h->NotAnsweringLabel->isHidden(); }, 10000));
        h->busLock().lock();
        const bool back = bus.control("fault 1 1 none").find("ok") != std::string::npos;
        h->busLock().unlock();
        QVERIFY(back);
        QVERIFY(WaitFor([&] { return h->NotAnsweringLabel->isHidden(); }, 10000));
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QVERIFY(!marked(0));
        QVERIFY(!h->SG->tableModel().valuesStale());
    }
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    QApplication app(argc, argv);
    DeviceFollowTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "DeviceFollowTest.moc"
