// "Robot..." against a mixed virtual bus with a 1 ms adapter model: a device whose setting differs, one at
// the wrong rate, one missing and one the file does not name. The check runs on its worker while the window
// keeps serving events; rows carry their state's colour and the differing settings in their tip; Apply shows
// the plan before anything is written, then writes and checks again; a double-click opens the device in the
// main window, which keeps the robot file for the views that show joint names.
#include "WindowHarness.h"

#include "app/gui/DiscoveryActions.h"
#include "app/gui/RobotDialog.h"
#include "app/gui/RobotViewActions.h"
#include "monitors/robotview/RobotViewWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <map>

using namespace korven;
using namespace korven::gui::test;

namespace {

// ID -> (state, background) of the table's rows.
std::map<QString, std::pair<QString, QColor>> Rows(const QTreeWidget* table) {
    std::map<QString, std::pair<QString, QColor>> rows;
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = table->topLevelItem(i);
        rows[it->text(0)] = {it->text(3), it->background(0).color()};
    }
    return rows;
}

QTreeWidgetItem* RowOf(QTreeWidget* table, const QString& id) {
    return table->findItems(id, Qt::MatchExactly, 0).value(0);
}

constexpr const char* kRobot = R"(devices:
  1:
    model: XM430-W350
    rate: 1000000
    joint: shoulder
    settings:
      Return Delay Time: 0
  2: {model: AX-12, protocol: 1, rate: 1000000, joint: elbow}
  5: {model: XM430-W350, protocol: 3, rate: 1000000, joint: wrist}
  7: {model: XL330-M288, protocol: 3, rate: 1000000, joint: gripper}
)";

}  // namespace

class RobotDialogTest : public QObject {
    Q_OBJECT
private slots:
    void checksAppliesAndChecksAgain() {
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"XM430-W350:1:3:3", "AX-12:2:1:1", "XM430-W350:5:1:3", "AX-18:9:1:1"}));
        QTemporaryDir dir;
        const QString path = dir.filePath("arm.yaml");
        std::ofstream(path.toStdString()) << kRobot;
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        QSignalSpy opened(h->discovery, &gui::DiscoveryActions::robotFileOpened);
        h->discovery->RobotButton->click();
        QCOMPARE(h->devid, VarnelHandle{0});  // the dialog has the port now
        gui::RobotDialog* dialog = h->discovery->robotDialog();
        QVERIFY(dialog);
        QPointer<gui::RobotDialog> alive = dialog;
        dialog->SearchComboBox->setCurrentIndex(0);  // the whole bus: the AX-18 the file does not name
        dialog->chooseOpenFile = [&](QWidget*, const QString&, const QString&) { return path; };

        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        QTest::mouseClick(dialog->OpenButton, Qt::LeftButton);
        QVERIFY(dialog->running());
        QVERIFY(!dialog->ApplyButton->isEnabled());
        QVERIFY(WaitFor([&] { return !dialog->running(); }, 120000));
        QVERIFY(ticks > 10);  // the window kept serving events
        QCOMPARE(opened.count(), 1);
        QVERIFY(h->discovery->robotFile() != nullptr);
        QCOMPARE(h->discovery->robotFile()->device(1)->joint, std::string("shoulder"));

        QCOMPARE(dialog->StatusLabel->text(), QString("The bus differs from the file: 1 OK, 1 settings differ, 1 missing, "
                                                       "1 another rate, 1 not in the file."));
        const QColor green(0xd8, 0xf0, 0xd8), amber(0xfb, 0xec, 0xc4), red(0xf6, 0xd2, 0xd2), blue(0xdd, 0xe6, 0xf4);
        const std::map<QString, std::pair<QString, QColor>> before{{"1", {"Settings differ", amber}},
                                                                   {"2", {"OK", green}},
                                                                   {"5", {"Another rate", amber}},
                                                                   {"7", {"Missing", red}},
                                                                   {"9", {"Not in the file", blue}}};
        QCOMPARE(Rows(dialog->DeviceTable), before);
        QTreeWidgetItem* shoulder = RowOf(dialog->DeviceTable, "1");
        QCOMPARE(shoulder->text(1), QString("shoulder"));
        QCOMPARE(shoulder->toolTip(0), QString("Return Delay Time: 250 (500 us) on the device, 0 (0 us) in the file"));
        dialog->DeviceTable->setCurrentItem(shoulder);
        QVERIFY2(dialog->DetailsView->toPlainText().contains("Return Delay Time: 250 (500 us) on the device, 0 (0 us) in the file"),
                 qPrintable(dialog->DetailsView->toPlainText()));

        // Apply shows the plan; nothing is written until Write.
        dialog->SearchComboBox->setCurrentIndex(2);  // only where the file's devices are: quicker
        QTest::mouseClick(dialog->ApplyButton, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !dialog->running(); }, 60000));
        QCOMPARE(dialog->ApplyButton->text(), QString("Write"));
        const QString plan = dialog->DetailsView->toPlainText();
        QVERIFY2(plan.startsWith("The plan (nothing is written yet):"), qPrintable(plan));
        QVERIFY2(plan.contains("ID 7 (XL330-M288): refuse"), qPrintable(plan));
        QVERIFY2(plan.contains("ID 5 (XM430-W350): rate Baud Rate"), qPrintable(plan));
        QVERIFY2(plan.contains("ID 1 (XM430-W350): write Return Delay Time"), qPrintable(plan));
        QCOMPARE(Rows(dialog->DeviceTable).at("1").first, QString("Settings differ"));

        QTest::mouseClick(dialog->ApplyButton, Qt::LeftButton);
        QVERIFY(dialog->running());
        // Written, then checked again on its own.
        QVERIFY(WaitFor([&] { return !dialog->running() && dialog->StatusLabel->text().startsWith("The bus"); }, 60000));
        QVERIFY2(dialog->DetailsView->toPlainText().contains("2 devices set up, 1 refused."),
                 qPrintable(dialog->DetailsView->toPlainText()));
        const auto after = Rows(dialog->DeviceTable);
        for (const char* id : {"1", "2", "5"}) QCOMPARE(after.at(id), std::make_pair(QString("OK"), green));
        QCOMPARE(after.at("7").first, QString("Missing"));
        QCOMPARE(dialog->ApplyButton->text(), QString("Apply..."));

        // A missing device is nothing to open; the AX-12 opens in the main window.
        emit dialog->DeviceTable->itemDoubleClicked(RowOf(dialog->DeviceTable, "7"), 0);
        QVERIFY(dialog->isVisible());
        emit dialog->DeviceTable->itemDoubleClicked(RowOf(dialog->DeviceTable, "2"), 0);
        QVERIFY(WaitFor([&] { return alive.isNull(); }, 5000));
        QCOMPARE(h->VARNEL_VER, 1);
        QVERIFY(h->devid != 0);
        QCOMPARE(h->SetIDComboBox->value(), 2);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        QVERIFY(h->discovery->robotFile() != nullptr);  // kept for the window's views

        // The Robot View lists the file's devices on the open port's protocol, by their joint names.
        h->robotView->showWindow();
        monitors::RobotViewWindow* view = h->robotView->window();
        QVERIFY(WaitFor([&] { return view->model().rowCount() == 1; }, 10000));
        const ops::RobotViewRow& row = view->model().rows().front();
        QCOMPARE(row.id, 2);
        QCOMPARE(row.texts[ops::ColumnOf(ops::RobotViewColumn::Joint)], std::string("elbow"));
        view->close();
    }

    // A file made from the bus is written, opened and checked; one that cannot be used says why and is not
    // taken; Cancel stops a check and the window gets its port back when the dialog closes.
    void createsAFileFromTheBusAndRefusesABadOne() {
        VirtualBusProcess bus(VirtualBusProcess::adapterArgs({"XM430-W350:1:3:3", "AX-12:2:1:1"}));
        QTemporaryDir dir;
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->discovery->ActionRobot->trigger();
        gui::RobotDialog* dialog = h->discovery->robotDialog();
        QVERIFY(dialog);
        QPointer<gui::RobotDialog> alive = dialog;
        const QString bad = dir.filePath("bad.yaml");
        std::ofstream(bad.toStdString()) << "devices:\n  1: {model: AX-12, rate: 1000000, colour: red}\n";
        QVERIFY(!dialog->openFile(bad));
        QVERIFY2(dialog->StatusLabel->text().contains("line 2: Unknown key 'colour'"), qPrintable(dialog->StatusLabel->text()));
        QVERIFY(dialog->file() == nullptr);
        QVERIFY(!dialog->CheckButton->isEnabled());

        const QString made = dir.filePath("made.yaml");
        dialog->chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return made; };
        QTest::mouseClick(dialog->NewButton, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return dialog->file() != nullptr && !dialog->running(); }, 120000));
        QCOMPARE(dialog->StatusLabel->text(), QString("The bus matches the file."));
        QCOMPARE(dialog->file()->devices.size(), std::size_t{2});
        QCOMPARE(h->discovery->robotFilePath(), made);

        dialog->check();
        QVERIFY(dialog->running());
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);  // stops the check
        QVERIFY(WaitFor([&] { return !dialog->running(); }, 30000));
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);  // closes
        QVERIFY(WaitFor([&] { return alive.isNull(); }, 5000));
        QVERIFY(h->devid != 0);
        QCOMPARE(h->COMUserBaudrate, std::uint32_t{1000000});
    }

    // The picture of the dialog at its opening size on the demo bus, when KORVEN_SCREENSHOT_DIR names a
    // folder for it (run under a real display server to see what a user sees).
    void pictureOnTheDemoBus() {
        const QByteArray folder = qgetenv("KORVEN_SCREENSHOT_DIR");
        if (folder.isEmpty()) QSKIP("KORVEN_SCREENSHOT_DIR is not set");
        VirtualBusProcess bus({"--demo"});
        QTemporaryDir dir;
        const QString path = dir.filePath("arm.yaml");
        std::ofstream(path.toStdString()) << R"(devices:
  1: {model: AX-12, protocol: 1, rate: 1000000, joint: base}
  2: {model: AX-18, protocol: 1, rate: 1000000, joint: shoulder}
  11: {model: XL430-W250, protocol: 3, rate: 1000000, joint: elbow}
  12:
    model: XM430-W350
    rate: 1000000
    joint: wrist
    settings:
      Return Delay Time: 0
      Drive Mode: 1
  13: {model: XL330-M288, protocol: 3, rate: 57600, joint: gripper}
  14: {model: XL330-M288, protocol: 3, rate: 57600, joint: finger}
)";
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->discovery->ActionRobot->trigger();
        gui::RobotDialog* dialog = h->discovery->robotDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->openFile(path));
        QVERIFY(WaitFor([&] { return !dialog->running(); }, 300000));
        dialog->DeviceTable->setCurrentItem(RowOf(dialog->DeviceTable, "12"));
        QTest::qWait(200);
        QVERIFY(dialog->grab().save(QString::fromLocal8Bit(folder) + "/robot-dialog.png"));
    }
};

QTEST_MAIN(RobotDialogTest)
#include "RobotDialogTest.moc"
