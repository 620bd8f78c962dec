// The window with a Protocol 2.0 servo on the virtual bus (an XM430-W350 at 1000000 bit/s): its rows, the
// EEPROM item written while torque is on (question, torque off, the value written), the hardware-error mark
// in the device list and the status bar, Reboot clearing it, and the factory reset keeping the ID; the Y series
// with its own addresses and its Error Code.
// KORVEN_SCREENSHOT=<file.png> grabs the window with the error shown.
#include "WindowHarness.h"

#include "app/gui/ServoActions.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace korven;
using namespace korven::gui::test;

namespace {

// Answers every message box that opens as a user's Return key does (the key goes to the widget with the
// focus), and keeps what each box said.
class ReturnKeyAnswers : public QObject {
public:
    struct Box {
        QString text;
        QString detail;
    };
    std::vector<Box> boxes;

    ReturnKeyAnswers() {
        gui::SetDialogResponder({});  // the real boxes
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(10);
    }

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box == answered_) return;
        answered_ = box;
        boxes.push_back({box->text(), box->informativeText()});
        QWidget* focus = box->focusWidget();
        QTest::keyClick(focus != nullptr ? focus : box, Qt::Key_Return);
    }

    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

}  // namespace

class ServoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void rowsTorqueQuestionHardwareErrorRebootAndReset() {
        VirtualBusProcess bus({"--device", "1020:1:3:3"});
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(bus, 1000000));
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXDeviceType(), std::uint16_t{1020});
        QCOMPARE(h.deviceList(), (std::vector<std::string>{"1 XM430-W350 1000000"}));
        QCOMPARE(h.valueText(8), std::string("3 (1 Mbit/s)"));
        QCOMPARE(h.valueText(11), std::string("3 (position control (single turn; factory setting))"));
        gui::ServoActions& servo = *h->servoActions;
        QVERIFY(servo.RebootButton->isEnabled());
        QVERIFY(!servo.HardwareErrorPanel->isVisible());

        // Torque on, then an EEPROM item: the window asks; No writes nothing, Yes switches torque off first.
        h.editCell(64, "1 (torque on (EEPROM locked))");  // as the drop-down gives it
        QCOMPARE(int(h->DXMemoryMap()[64]), 1);  // rows out of the grid's view keep their text until read
        h.dialogs.clear();
        h.editCell(9, "100");
        QVERIFY(h.sawDialog("Return Delay Time is in the EEPROM area, which the device locks while torque is on: it "
                            "would refuse the value.\n\nSwitch torque off and write the value?"));
        QCOMPARE(h.valueText(9), std::string("250 (500 us)"));
        QCOMPARE(int(h->DXMemoryMap()[9]), 250);
        h.answer = [](const gui::DialogRequest&) { return int(gui::dbYes); };
        h.editCell(9, "100");
        QCOMPARE(int(h->DXMemoryMap()[64]), 0);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h.valueText(64), std::string("0 (torque off)"));
        QCOMPARE(h.valueText(9), std::string("100 (200 us)"));

        // A hardware error: marked in the list and in the status bar, in words.
        QVERIFY(bus.control("hwerror 1 3 overload").find("ok") != std::string::npos);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h.valueText(70), std::string("0x20 (overload)"));
        QCOMPARE(servo.HardwareErrorPanel->text(), QString("Hardware error: overload"));
        QCOMPARE(servo.HardwareErrorPanel->toolTip(), QString("Device 1 (XM430-W350): hardware error: overload"));
        QVERIFY(!servo.HardwareErrorPanel->isHidden());
        const QTreeWidgetItem* item = h->DeviceListColumnListBox->topLevelItem(0);
        QCOMPARE(item->toolTip(1), servo.HardwareErrorPanel->toolTip());
        QCOMPARE(item->foreground(1).color(), QColor(192, 0, 0));
        const QByteArray shot = qgetenv("KORVEN_SCREENSHOT");
        if (!shot.isEmpty()) {
            h->show();
            QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
            QTest::qWait(200);
            QVERIFY(h->grab().save(QString::fromLocal8Bit(shot)));
        }

        // Reboot: confirmed, the error is gone from the device, the grid, the list and the status bar.
        h.answer = [](const gui::DialogRequest&) { return int(gui::dbOK); };
        QVERIFY(servo.RebootButton->isEnabled());
        h.dialogs.clear();
        servo.RebootButton->click();
        QVERIFY(h.sawDialog("Reboot device 1?\n\nThe device restarts: torque goes off and a hardware error is cleared."));
        QCOMPARE(QString::fromStdString(h.valueText(70)), QString("0x00 (none set)"));
        QVERIFY(servo.HardwareErrorPanel->isHidden());
        QCOMPARE(item->toolTip(1), QString());

        // Factory reset keeping the ID: the device stays at ID 1 and returns to its factory rate (57600).
        h.editCell(9, "100");
        servo.chooseResetScope = [] { return std::optional(ServoResetScope::AllButId); };
        h->ActionDXResetExecute();
        QCOMPARE(h->COMUserBaudrate, 57600U);
        QCOMPARE(h->SetIDComboBox->value(), 1);
        QCOMPARE(h.valueText(9), std::string("250 (500 us)"));
        QCOMPARE(h.valueText(8), std::string("1 (57600 bit/s (factory setting))"));
    }
    void returnKeyAnswersNoWhereTorqueWouldDrop();

    // The Y series: its identity, torque and mode at its own addresses, the EEPROM question for Operating
    // Mode (33) while Torque Enable (512) is on, a Hybrid gain written without it, and the Error Code in words.
    void theYSeriesAtItsOwnAddressesWithItsErrorCode() {
        VirtualBusProcess bus({"--device", "4120:1:3:3"});
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(bus, 1000000));
        h->SetIDComboBox->setValue(1);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXDeviceType(), std::uint16_t{4120});
        QCOMPARE(h.deviceList(), (std::vector<std::string>{"1 YM080-230-M001-RH 1000000"}));
        QCOMPARE(h.valueText(12), std::string("3 (1 Mbit/s)"));
        QCOMPARE(h.valueText(33), std::string("3 (position control, within Min/Max Position Limit (factory setting))"));
        gui::ServoActions& servo = *h->servoActions;
        QVERIFY(servo.RebootButton->isEnabled());

        h.editCell(512, "1 (torque on (EEPROM locked))");
        QCOMPARE(int(h->DXMemoryMap()[512]), 1);
        h.dialogs.clear();
        h.editCell(216, "30000");
        QVERIFY(h.dialogs.empty());
        h.editCell(33, "1");
        QVERIFY(h.sawDialog("Operating Mode is in the EEPROM area, which the device locks while torque is on: it "
                            "would refuse the value.\n\nSwitch torque off and write the value?"));
        h->ActionDXReadAll->trigger();
        QCOMPARE(h.valueText(216), std::string("30000"));
        QCOMPARE(h.valueText(33).substr(0, 2), std::string("3 "));

        QVERIFY(bus.control("hwerror 1 3 overload").find("ok") != std::string::npos);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h.valueText(153), std::string("5 (overload (current above rating for too long); clearable)"));
        QCOMPARE(servo.HardwareErrorPanel->text(),
                 QString("Hardware error: overload (current above rating for too long); clearable"));
        h.answer = [](const gui::DialogRequest&) { return int(gui::dbOK); };
        servo.RebootButton->click();
        QCOMPARE(h.valueText(153), std::string("0 (no error)"));
        QVERIFY(servo.HardwareErrorPanel->isHidden());
    }
};

// Questions whose yes drops torque, restarts or resets the device: a Return key answers No, nothing is
// written, and each names the device and what happens to its joint.
void ServoWindowTest::returnKeyAnswersNoWhereTorqueWouldDrop() {
    VirtualBusProcess bus({"--device", "1020:1:3:3"});
    WindowHarness h({.generation = 3});
    QVERIFY(h.openPort(bus, 1000000));
    h->ActionDXReadAll->trigger();
    h.editCell(64, "1 (torque on (EEPROM locked))");
    QCOMPARE(int(h->DXMemoryMap()[64]), 1);
    gui::ServoActions& servo = *h->servoActions;

    ReturnKeyAnswers enter;
    h.editCell(9, "100");                    // an EEPROM item while torque is on
    servo.RebootButton->click();             // a restart
    h->ActionDXResetExecute();               // the reset's choice of parameters
    QCOMPARE(enter.boxes.size(), std::size_t{3});
    QVERIFY(enter.boxes[0].text.startsWith("Return Delay Time is in the EEPROM area"));
    QVERIFY(enter.boxes[1].text.startsWith("Reboot device 1?"));
    QCOMPARE(enter.boxes[2].text, QString("Which parameters go back to the factory settings?"));
    for (const auto& b : enter.boxes)
        QVERIFY2(b.detail.startsWith("Device 1 (XM430-W350)") && b.detail.contains("the joint goes limp"),
                 qPrintable(b.detail));

    // Nothing was written: torque still on, the item as it was.
    h->ActionDXReadAll->trigger();
    QCOMPARE(h.valueText(64), std::string("1 (torque on (EEPROM locked))"));
    QCOMPARE(h.valueText(9), std::string("250 (500 us)"));
}

int main(int argc, char** argv) {
    PrepareEnvironment();
    // The screenshot is taken on a real display (Xvfb).
    if (qEnvironmentVariableIsSet("KORVEN_SCREENSHOT")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ServoWindowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ServoWindowTest.moc"
