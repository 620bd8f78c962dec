// "Find Devices..." and "Assign IDs..." driven against virtual buses with a 1 ms adapter model: the
// search runs on its worker while the window keeps serving events, lists a conflict, can be cancelled,
// and a double-click sets the window up on the chosen device; commissioning of devices plugged in through
// the bus's control socket.
#include "WindowHarness.h"

#include "app/gui/AssignDialog.h"
#include "app/gui/DiscoveryActions.h"
#include "app/gui/DiscoveryDialog.h"
#include "app/gui/MonitorHostAdapter.h"
#include "app/gui/PlotActions.h"
#include "monitors/MonitorWindows.h"
#include "monitors/plot/PlotWindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korven;
using namespace korven::gui::test;

namespace {

QStringList Rows(const QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
        rows << cells.join(" | ");
    }
    return rows;
}

void Screenshot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("KORVEN_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

}  // namespace

class DiscoveryDialogTest : public QObject {
    Q_OBJECT
private slots:
    void findsTheBusAndOpensTheChosenDevice() {
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"AX-12:1:1:1", "XL-320:3:2:2", "AX-12:9:1:1", "AX-18:9:1:1"}));
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->discovery->ActionFindDevices->trigger();
        QCOMPARE(h->devid, VarnelHandle{0});  // the dialog has the port now
        gui::DiscoveryDialog* dialog = h->discovery->findDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The window thread keeps serving events while the worker searches.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        QVERIFY(WaitFor([&] { return dialog->ProgressBar->value() > 0; }, 30000));
        QVERIFY(WaitFor([&] { return !dialog->running(); }, 120000));
        QVERIFY(ticks > 10);
        Screenshot(dialog, "find-devices");
        QCOMPARE(dialog->StatusLabel->text(), QString("Done: 3 found."));
        QCOMPARE(dialog->CancelButton->text(), QString("Close"));
        const QStringList rows = Rows(dialog->ResultList);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows.contains("DYNAMIXEL | 1000000 | 1 | 12 | AX-12 | "), qPrintable(rows.join("\n")));
        QVERIFY2(rows.contains("DYNAMIXEL | 1000000 | 9 | - | Unknown | two or more devices"), qPrintable(rows.join("\n")));
        QVERIFY2(rows.contains("DYNAMIXEL2 | 115200 | 3 | 350 | XL-320 | "), qPrintable(rows.join("\n")));

        // A conflict is no device to open; the XL-320 is.
        QTreeWidgetItem* conflict = dialog->ResultList->findItems("9", Qt::MatchExactly, 2).value(0);
        emit dialog->ResultList->itemDoubleClicked(conflict, 0);
        QVERIFY(dialog->isVisible());
        QTreeWidgetItem* xl = dialog->ResultList->findItems("XL-320", Qt::MatchExactly, 4).value(0);
        QVERIFY(xl);
        emit dialog->ResultList->itemDoubleClicked(xl, 0);
        QVERIFY(WaitFor([&] { return h->discovery->findDialog() == nullptr; }, 5000));
        QCOMPARE(h->VARNEL_VER, 2);
        QVERIFY(h->devid != 0);
        QCOMPARE(h->COMUserBaudrate, std::uint32_t{115200});
        QCOMPARE(h->SetIDComboBox->value(), 3);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{350});
    }

    // The dialog takes the port; closed, it gives back the port at its rate, the device list, the device
    // read, the auto update and the monitor; a plot recording that had to stop says so. A device chosen
    // instead comes with every device found at its protocol in the list, and the auto update runs again.
    void givesBackWhatItTook() {
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"AX-12:1:1:1", "AX-12:2:1:1", "XL-320:3:2:2"}));
        WindowHarness h;
        gui::MonitorHostAdapter host(h.w());
        monitors::TForm2 servo(host);
        h->setMonitorWindows({&servo, nullptr, nullptr, nullptr, nullptr, nullptr});
        QVERIFY(h.openPort(bus, 1000000));
        for (int id : {2, 1}) {
            h->SetIDComboBox->setValue(id);
            h->ActionDXReadAll->trigger();
        }
        const auto listed = h.deviceList();
        QCOMPARE(listed.size(), std::size_t{2});
        QVERIFY(servo.isVisible());
        h->ActionAutoUpdateStart->trigger();
        h->SG->setCurrentIndex(h->SG->model()->index(h.gridRowOf(36) - 1, 2));  // Present Position
        h->plotActions->actionPlotExecute();
        monitors::PlotWindow* plot = h->plotActions->windows().value(0);
        QVERIFY(plot != nullptr);
        QTemporaryDir dir;
        plot->chooseFile = [&](QWidget*, const QString&, const QString&) { return dir.filePath("rec.csv"); };
        plot->recordClick();
        QVERIFY(plot->recording());

        QVERIFY(h->discovery->FindDevicesButton->isVisible());
        h->discovery->FindDevicesButton->click();
        QCOMPARE(h->devid, VarnelHandle{0});
        QVERIFY(!plot->recording());
        QCOMPARE(plot->RecordButton->text(), QString("Record..."));
        QVERIFY2(plot->StatusLabel->text().endsWith("The recording to rec.csv stopped: Find Devices needed the port."),
                 qPrintable(plot->StatusLabel->text()));
        QPointer<gui::DiscoveryDialog> dialog = h->discovery->findDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);  // ends the search
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);  // closes
        QVERIFY(WaitFor([&] { return dialog.isNull(); }, 5000));
        QVERIFY(h->devid != 0);
        QCOMPARE(h->COMUserBaudrate, std::uint32_t{1000000});
        QCOMPARE(h->VARNEL_VER, 1);
        QCOMPARE(h->SetIDComboBox->value(), 1);
        QVERIFY(h->DoEdit);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        QCOMPARE(h.deviceList(), listed);
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QVERIFY(servo.isVisible());

        // A device chosen: every AX-12 found stays listed, the chosen one is read, auto update runs.
        h->discovery->ActionFindDevices->trigger();
        dialog = h->discovery->findDialog();
        QVERIFY(dialog);
        gui::DiscoveryDialog* searching = dialog.data();
        QVERIFY(WaitFor([searching] { return !searching->running(); }, 120000));
        QTreeWidgetItem* two = nullptr;
        for (QTreeWidgetItem* it : dialog->ResultList->findItems("2", Qt::MatchExactly, 2))
            if (it->text(4) == "AX-12") two = it;
        QVERIFY(two);
        emit dialog->ResultList->itemDoubleClicked(two, 0);
        QVERIFY(WaitFor([&] { return dialog.isNull(); }, 5000));
        QCOMPARE(h->SetIDComboBox->value(), 2);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        QCOMPARE(h.deviceList(), (std::vector<std::string>{"1 AX-12 1000000", "2 AX-12 1000000"}));
        QVERIFY(h->AssignedMMThreadAutUpdate());
        h->ActionAutoUpdateStop->trigger();
        h->setMonitorWindows({});
    }

    // Where a new user looks first: under the scan controls, usable before any port is open (the panel's
    // other controls wait for the port).
    void findDevicesUnderTheScanControls() {
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"AX-12:1:1:1"}));
        WindowHarness h;
        h->RefreshPortList();
        h->ComboPortNum->setCurrentIndex(h->FindPortItem(QString::fromStdString(bus.name())));
        QPushButton* find = h->discovery->FindDevicesButton;
        QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
        QVERIFY(find->isVisible() && find->isEnabled());
        QVERIFY(!h->ScanButton->isEnabled());
        const QRect scan = h->ScanButton->geometry();
        const QRect read = h->ReadAllButton->geometry();
        QVERIFY(find->geometry().top() > scan.bottom() && find->geometry().bottom() < read.top());
        QCOMPARE(find->parentWidget(), h->Panel1);
        QTest::mouseClick(find, Qt::LeftButton);
        QPointer<gui::DiscoveryDialog> dialog = h->discovery->findDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return dialog.isNull(); }, 5000));
        QCOMPARE(h->devid, VarnelHandle{0});  // it was closed before: it stays closed
        QVERIFY(find->isEnabled());
    }

    void cancelEndsTheSearchAndTheSecondPressCloses() {
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"AX-12:1:1:1"}));
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->discovery->ActionFindDevices->trigger();
        QPointer<gui::DiscoveryDialog> dialog = h->discovery->findDialog();
        QVERIFY(dialog);
        QProgressBar* progress = dialog->ProgressBar;
        QVERIFY(WaitFor([&] { return progress->value() > 0; }, 30000));
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        QVERIFY(!dialog->running());
        QCOMPARE(dialog->StatusLabel->text(), QString("Cancelled."));
        QCOMPARE(dialog->CancelButton->text(), QString("Close"));
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return dialog.isNull(); }, 5000));
    }

    void assignsDevicesPluggedInOneAtATime() {
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({}));
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->discovery->ActionAssignIds->trigger();
        gui::AssignDialog* dialog = h->discovery->assignDialog();
        QVERIFY(dialog);
        dialog->IdsEdit->setText("10-11");
        QTest::mouseClick(dialog->StartButton, Qt::LeftButton);
        QVERIFY(dialog->running());
        QVERIFY(WaitFor([&] { return dialog->StatusLabel->text() == "Waiting for a device at ID 1..."; }, 20000));
        for (int n = 1; n <= 2; ++n) {
            QCOMPARE(bus.control("add AX-12:1:1:1"), std::string("ok\n"));
            QVERIFY(WaitFor([&] { return dialog->AssignedList->topLevelItemCount() == n; }, 30000));
        }
        QVERIFY(WaitFor([&] { return !dialog->running(); }, 20000));
        Screenshot(dialog, "assign-ids");
        QCOMPARE(Rows(dialog->AssignedList), (QStringList{"10 | 12 | AX-12 | 1000000", "11 | 12 | AX-12 | 1000000"}));
        QCOMPARE(dialog->StatusLabel->text(), QString("Done: every ID of the list is given. 2 assigned."));
        QCOMPARE(bus.control("list"), std::string("12:10:1:1 AX-12\n12:11:1:1 AX-12\nok\n"));

        // Closed: the port is open again at its rate, with the devices given IDs listed.
        QPointer<gui::AssignDialog> closing = dialog;
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return closing.isNull(); }, 5000));
        QVERIFY(h->devid != 0);
        QCOMPARE(h->COMUserBaudrate, std::uint32_t{1000000});
        QCOMPARE(h.deviceList(), (std::vector<std::string>{"10 AX-12 1000000", "11 AX-12 1000000"}));
    }
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    // With KORVEN_SCREENSHOT_DIR the dialogs are shown and grabbed on a real display (Xvfb).
    if (!qEnvironmentVariableIsEmpty("KORVEN_SCREENSHOT_DIR") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    DiscoveryDialogTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "DiscoveryDialogTest.moc"
