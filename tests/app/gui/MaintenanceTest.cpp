// Auto update (its worker, its end by itself, an edit while it runs), factory reset with and without a
// collision, and system write, against the virtual bus.
#include "ops/workers/TMMThreadAutoUpdate.h"
#include "WindowHarness.h"

#include <QTest>

using namespace korven;
using namespace korven::gui::test;

namespace {

std::uint16_t word(const gui::TForm1& w, int address) {
    return static_cast<std::uint16_t>(w.DXMemoryMap().bytes[static_cast<std::size_t>(address)] |
                                      w.DXMemoryMap().bytes[static_cast<std::size_t>(address) + 1] << 8);
}

std::int64_t cycles(gui::TForm1& w) { return w.MMThreadAutoUpdate ? w.MMThreadAutoUpdate->cycles() : -1; }

}  // namespace

class MaintenanceTest : public QObject {
    Q_OBJECT
private slots:
    // Start, the first read selecting the table, an edit that holds the lock, stop; a second start replaces
    // the first worker.
    void autoUpdateAndAnEdit() {
        VirtualBusProcess bus({"--device", "AX-12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->setAutoUpdateIntervalItem(5);
        h->AutoUpdateButton->click();  // nothing read yet: the worker's first read selects the table
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QVERIFY(WaitFor([&] { return cycles(h.w()) > 3; }, 5000));
        QVERIFY(h->AutoUpdateButton->isChecked());
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        QVERIFY(WaitFor([&] { return h.valueText(3) == "1"; }, 2000));  // results reach the grid queued
        QVERIFY(h->DoEdit);

        // The editor is chosen: the worker waits for the lock.
        const int row = h.gridRowOf(30);
        h->SG->scrollTo(h->SG->model()->index(row - 1, 2));  // the user edits a cell on screen
        h->SGGetEditorType(row);
        QTest::qWait(60);
        const std::int64_t during = cycles(h.w());
        QTest::qWait(200);
        QVERIFY(cycles(h.w()) <= during + 1);
        h->SGEditCellDone(row, "700");
        QVERIFY(WaitFor([&] { return cycles(h.w()) > during + 3; }, 5000));
        // The results reach the grid queued, after the worker has counted its cycle.
        QVERIFY(WaitFor([&] { return h.valueText(30).rfind("700", 0) == 0; }, 2000));
        QCOMPARE(word(h.w(), 30), std::uint16_t{700});

        // Starting again replaces the running worker.
        h->ActionAutoUpdateStart->trigger();
        QVERIFY(h->AssignedMMThreadAutUpdate());
        h->AutoUpdateButton->click();  // stop
        QVERIFY(!h->AssignedMMThreadAutUpdate());
        QVERIFY(h->MMThreadAutoUpdate == nullptr);
        QVERIFY(!h->AutoUpdateButton->isChecked());
        QVERIFY(!h->busLock().heldByCurrentThread());

        // Presses at every moment of a cycle; the window closes with auto update running.
        for (int delay : {0, 1, 2, 3, 5, 8, 13, 21}) {
            h->AutoUpdateButton->click();
            QTest::qWait(delay);
            h->AutoUpdateButton->click();
            QVERIFY(h->MMThreadAutoUpdate == nullptr);
            QVERIFY(!h->AutoUpdateButton->isChecked());
        }
        h->AutoUpdateButton->click();
        QVERIFY(WaitFor([&] { return cycles(h.w()) > 1; }, 5000));
    }

    // The device goes: 21 failed reads end the worker, the button pops up, the grid keeps the last bytes.
    // The bus goes: the port stops being active and the worker ends as well.
    void autoUpdateEndsByItself() {
        VirtualBusProcess bus({"--device", "AX-12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->ActionDXReadAll->trigger();
        h->setAutoUpdateIntervalItem(2);
        h->AutoUpdateButton->click();
        QVERIFY(WaitFor([&] { return cycles(h.w()) > 2; }, 5000));
        bus.control("remove 1 1");
        QVERIFY(WaitFor([&] { return !h->AutoUpdateButton->isChecked(); }, 10000));
        QVERIFY(WaitFor([&] { return !h->AssignedMMThreadAutUpdate(); }, 1000));  // marked ended after the button
        QVERIFY(h->MMThreadAutoUpdate != nullptr);  // kept until the next start or stop
        QCOMPARE(h->MMThreadAutoUpdate->AutoUpdateErrCount(), ops::TMMThreadAutoUpdate::kMaxFailures + 1);
        QCOMPARE(h.valueText(3), std::string("1"));
        h->ActionAutoUpdateStop->trigger();
        QVERIFY(h->MMThreadAutoUpdate == nullptr);

        bus.control("add AX-12:1:1:1");
        h->ActionDXReadAll->trigger();
        h->AutoUpdateButton->click();
        QVERIFY(WaitFor([&] { return cycles(h.w()) > 2; }, 5000));
        bus.kill();
        QVERIFY(WaitFor([&] { return !h->AutoUpdateButton->isChecked(); }, 10000));
        QVERIFY(WaitFor([&] { return !h->AssignedMMThreadAutUpdate(); }, 1000));
    }

    // A second device answers at the factory ID and rate: the question comes, Cancel leaves everything.
    // Without it: no question, the device is reset, the window follows it to ID 1 at 1000000.
    void factoryReset() {
        VirtualBusProcess bus({"--device", "AX-12:5:3:1", "--device", "AX-18:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 500000));
        h->SetIDComboBox->setValue(5);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        h.dialogs.clear();
        h.answer = [](const gui::DialogRequest& r) {
            return r.text.startsWith("Device is found") ? gui::dbCancel : gui::dbOK;
        };
        h->ActionDXReset->trigger();
        const auto* found = h.dialog("Device is found with the same ID as the factory setting.\n\nDo you continue?");
        QVERIFY(found);
        QCOMPARE(found->defaultButton, std::optional(gui::dbCancel));  // an Enter does not reset
        QVERIFY2(found->detail.startsWith("Device 5 (AX-12) would answer at ID 1"), qPrintable(found->detail));
        QVERIFY(!h.sawDialog("Parameters are changed into the default.\n\n** Are you sure?"));
        QCOMPARE(h->COMUserBaudrate, 500000U);
        QCOMPARE(h->SetIDComboBox->value(), 5);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXMemoryMap().bytes[3], std::uint8_t{5});

        // Cancel at "Are you sure?": nothing happens either.
        bus.control("remove 1 1");
        h.dialogs.clear();
        h.answer = [](const gui::DialogRequest&) { return gui::dbCancel; };
        h->ActionDXReset->trigger();
        QCOMPARE(h.dialogs.size(), std::size_t{1});
        QCOMPARE(h->SetIDComboBox->value(), 5);

        h.dialogs.clear();
        h.answer = {};
        h->ActionDXReset->trigger();
        QVERIFY(!h.sawDialog("Device is found with the same ID as the factory setting.\n\nDo you continue?"));
        const auto* sure = h.dialog("Parameters are changed into the default.\n\n** Are you sure?");
        QVERIFY(sure);
        QCOMPARE(sure->defaultButton, std::optional(gui::dbCancel));
        QCOMPARE(sure->detail, QString("Device 5 (AX-12): its settings go back to the factory's; torque goes off and "
                                       "the joint goes limp."));
        QCOMPARE(h->SetIDComboBox->value(), 1);
        QCOMPARE(h->COMUserBaudrate, 1000000U);
        QCOMPARE(h->DXMemoryMap().bytes[3], std::uint8_t{1});
        QCOMPARE(h.deviceList(), std::vector<std::string>{"1 AX-12 1000000"});

        // Already at the factory ID and rate: the device answers its own collision ping; no question.
        h.dialogs.clear();
        h->ActionDXReset->trigger();
        QVERIFY(!h.sawDialog("Device is found with the same ID as the factory setting.\n\nDo you continue?"));
        QCOMPARE(h->COMUserBaudrate, 1000000U);
    }

    // System write: the device restarts and answers ("Success", list emptied); nobody at the ID: "Fail",
    // the list stays.
    void systemWrite_data() {
        QTest::addColumn<int>("generation");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("rate");
        QTest::newRow("DYNAMIXEL") << 1 << 1 << 1000000;
        QTest::newRow("DYNAMIXEL2") << 2 << 1 << 1000000;
        QTest::newRow("DYNAMIXEL2(PRO)") << 3 << 2 << 57600;
    }
    void systemWrite() {
        QFETCH(int, generation);
        QFETCH(int, id);
        QFETCH(int, rate);
        VirtualBusProcess bus({"--demo"});
        WindowHarness h({.generation = generation, .sysWrite = true});
        QVERIFY(h->SysWriteButton->isVisibleTo(&h.w()));
        QVERIFY(h.openPort(bus, static_cast<std::uint32_t>(rate)));
        h->SetIDComboBox->setValue(id);
        h->SysWriteButtonClick();
        const auto* sure = h.dialog("Press a device for software reset.\n\n** Are you sure?");
        QVERIFY(sure);
        QCOMPARE(sure->defaultButton, std::optional(gui::dbCancel));
        QVERIFY2(sure->detail.startsWith(QString("Device %1 (").arg(id)) && sure->detail.contains("limp"),
                 qPrintable(sure->detail));
        QVERIFY(h.sawDialog("Success"));
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 0);

        h->ActionDXReadAll->trigger();  // lists the device again
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 1);
        h.dialogs.clear();
        h->SetIDComboBox->setValue(42);
        h->SysWriteButtonClick();
        QVERIFY(h.sawDialog("Fail"));
        QVERIFY(!h.sawDialog("Success"));
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 1);
        QCOMPARE(h->commIndicatorHint(), QString("FAIL"));
    }
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    QApplication app(argc, argv);
    MaintenanceTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "MaintenanceTest.moc"
