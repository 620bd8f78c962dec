// The bus scan against the demo virtual bus: every generation, plain and advanced passes, with and without
// the rates above 3 Mbps; devices are listed at their own rate only; the scan stops at any moment.
#include "WindowHarness.h"
#include "app/gui/GenerationNotice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

using namespace korven;
using namespace korven::gui::test;

namespace {

using Lines = std::vector<std::string>;

QStringList q(const Lines& l) {
    QStringList out;
    for (const std::string& s : l) out << QString::fromStdString(s);
    return out;
}

// Reply allowance of the scans: short, as every silent ping waits it out, yet enough for a loaded machine;
// a slow (sanitizer) build can give a longer one in KORVEN_SCAN_TEST_OFFSET_MS.
const int kScanOffset = [] {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("KORVEN_SCAN_TEST_OFFSET_MS", &ok);
    return ok ? v : 10;
}();

bool contains(const std::vector<std::uint32_t>& v, std::uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

class ScanTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }
    void cleanupTestCase() { bus_.reset(); }

    // Generation 1 from the highest rate down to 400000: which rates are tried, and who is listed where.
    void protocol1FromTheTop_data() {
        QTest::addColumn<bool>("over3m");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("plain") << false << false;
        QTest::newRow("plain OVER3M") << true << false;
        QTest::newRow("advanced") << false << true;
        QTest::newRow("advanced OVER3M") << true << true;
    }
    void protocol1FromTheTop() {
        QFETCH(bool, over3m);
        QFETCH(bool, advanced);
        WindowHarness h({.generation = 1, .over3m = over3m});
        QVERIFY(h.openPort(*bus_, 1000000, kScanOffset));
        h.answer = [](const gui::DialogRequest& r) { return r.text.contains("max baudrate") ? gui::dbYes : gui::dbOK; };
        h->Ping2CheckBox->setChecked(advanced);
        h->ScanButton->click();
        QVERIFY(h->scanRunning());
        QVERIFY(WaitFor([&] { return !h->ActionDXReadAll->isEnabled(); }, 2000));
        QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                 Qt::WaitCursor);
        QVERIFY(!h->ActionDXReadAll->isEnabled());
        QVERIFY(!h->ActionAutoUpdateStart->isEnabled());
        QVERIFY(!h->BaudrateComboBox->isEnabled());
        QVERIFY(WaitFor([&] { return contains(h.rates, 666667); }, 60000));
        h->ScanButton->click();  // the user's stop
        QVERIFY(!h->scanRunning());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(h->ActionDXReadAll->isEnabled());
        QVERIFY(h->BaudrateComboBox->isEnabled());
        QVERIFY(!h->ScanButton->isChecked());
        QCOMPARE(h->StatusPanel1->value(), 0);

        const std::vector<std::uint32_t> expected =
            over3m ? std::vector<std::uint32_t>{4000000, 3500000, 3000000, 2500000, 2250000, 2000000, 1000000,
                                                666667}
                   : std::vector<std::uint32_t>{3000000, 2000000, 1000000, 666667};
        QCOMPARE(h.rates, expected);
        const Lines list = h.deviceList();
        const Lines want = {"5 MX-64 3000000",     "1 AX-12 1000000",    "2 AX-18 1000000", "100 AX-S1 1000000",
                            "101 NAVCUBE 1000000", "200 IOBOX2 1000000"};
        QCOMPARE(q(list).join(", "), q(want).join(", "));
        QVERIFY(h.dialogs.size() == 1);  // only the start question
        QVERIFY(h->generationNotice->NoticeLabel->isHidden());  // no generation to tell of here
    }

    // A start rate in the register sequence joins it there: the 57143 pass finds the two devices of code 34.
    void protocol1FromARateText() {
        WindowHarness h({.generation = 1});
        QVERIFY(h.openPort(*bus_, 57143, kScanOffset));
        h->ScanButton->click();
        QVERIFY(WaitFor([&] { return contains(h.rates, 55556); }, 20000));
        h->ScanButton->click();
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 2);
        QCOMPARE(q(h.deviceList()), q(Lines{"0 SONAR3 57143", "3 MX-28 57143"}));
    }

    // Generations 2 and 3: the sweep is used up and the scan ends by itself, without a message.
    void protocol2And3EndByThemselves_data() {
        QTest::addColumn<int>("generation");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("DYNAMIXEL2 plain") << 2 << false;
        QTest::newRow("DYNAMIXEL2 advanced") << 2 << true;
        QTest::newRow("DYNAMIXEL2(PRO) plain") << 3 << false;
        QTest::newRow("DYNAMIXEL2(PRO) advanced") << 3 << true;
    }
    void protocol2And3EndByThemselves() {
        QFETCH(int, generation);
        QFETCH(bool, advanced);
        WindowHarness h({.generation = generation});
        // A protocol 2.0 advanced pass is one broadcast ping per rate: a longer reply allowance costs little.
        QVERIFY(h.openPort(*bus_, 57600, advanced ? 10 * kScanOffset : kScanOffset));
        h->Ping2CheckBox->setChecked(advanced);
        h->ScanButton->click();
        QVERIFY(WaitFor([&] { return !h->scanRunning(); }, 90000));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!h->ScanButton->isChecked());
        if (generation == 2) {
            QCOMPARE(h.rates, (std::vector<std::uint32_t>{1000000, 115200, 57600, 9600}));
            // Every protocol 2.0 device answers; the plain pass admits only those whose baud register names
            // the rate, the advanced pass lists every device that answered ("???" when it could not be read).
            if (!advanced)
                QCOMPARE(q(h.deviceList()).join(", "), QString("1 XL-320 1000000"));
            else
                QCOMPARE(q(h.deviceList()).join(", "),
                         QString("1 XL-320 1000000, 12 XM430-W350 1000000, 200 THERMCAM 1000000, 2 H54-200-S500-R 57600, "
                                 "11 XL430-W250 57600, 13 XL330-M288 57600, 100 NAVCUBE2 57600"));
        } else {
            QCOMPARE(h.rates, (std::vector<std::uint32_t>{3000000, 2000000, 1000000, 115200, 57600, 38400}));
            // The generation-2 XL-320 speaks protocol 2.0 too; its byte 8 names no rate, which means 1000000.
            QCOMPARE(q(h.deviceList()),
                     q(Lines{"1 XL-320 1000000", "12 XM430-W350 1000000", "200 THERMCAM 1000000", "2 H54-200-S500-R 57600",
                             "11 XL430-W250 57600", "13 XL330-M288 57600", "100 NAVCUBE2 57600"}));
        }
        QCOMPARE(h.dialogs.size(), std::size_t{1});  // the start question only

        // The devices of the other Protocol 2.0 generation are named in the status bar, with the way over.
        QVERIFY(!h->generationNotice->NoticeLabel->isHidden());
        if (generation == 2) {
            QCOMPARE(h->generationNotice->NoticeLabel->text(),
                     QString("Heard 6 devices of \"DYNAMIXEL2(PRO)\": XM430-W350 (ID 12), THERMCAM (ID 200), "
                             "H54-200-S500-R (ID 2), XL430-W250 (ID 11), XL330-M288 (ID 13), NAVCUBE2 (ID 100)"));
            QCOMPARE(h->generationNotice->SwitchButton->text(), QString("Switch to DYNAMIXEL2(PRO)"));
        } else {
            QCOMPARE(h->generationNotice->NoticeLabel->text(), QString("Heard a device of \"DYNAMIXEL2\": XL-320 (ID 1)"));
            QCOMPARE(h->generationNotice->SwitchButton->text(), QString("Switch to DYNAMIXEL2"));
        }
        if (generation == 2 && !advanced) {
            h->generationNotice->SwitchButton->click();
            QCOMPARE(h->VARNEL_VER, 3);
            QVERIFY(h->SpTBXItem3->isChecked());
            QVERIFY(h->comactive());  // the port is open again
            QVERIFY(h->generationNotice->NoticeLabel->isHidden());
            QVERIFY(h->generationNotice->SwitchButton->isHidden());
        }
    }

    // A Y series servo keeps its rate code at 12, past the 9 identity bytes every generation-3 device has: the
    // scan reads the rest and lists it at the rate its code names, plain or advanced.
    void aServoWithItsRateCodeFurtherOnIsListedAtItsRate_data() {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("plain") << false;
        QTest::newRow("advanced") << true;
    }
    void aServoWithItsRateCodeFurtherOnIsListedAtItsRate() {
        QFETCH(bool, advanced);
        VirtualBusProcess bus({"--device", "4120:5:1:3", "--device", "1020:6:3:3"});
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(bus, 57600, advanced ? 10 * kScanOffset : kScanOffset));
        h->Ping2CheckBox->setChecked(advanced);
        h->ScanButton->click();
        QVERIFY(WaitFor([&] { return !h->scanRunning(); }, 90000));
        QCOMPARE(q(h.deviceList()), q(Lines{"6 XM430-W350 1000000", "5 YM080-230-M001-RH 57600"}));
    }

    // The user's stop at many moments of a scan, the Delete key refused while it runs, the port closed under
    // it; the window stays consistent and responsive.
    void stopAtAnyMoment() {
        WindowHarness h({.generation = 2});
        QVERIFY(h.openPort(*bus_, 1000000, kScanOffset));
        for (int delay : {0, 1, 5, 20, 55, 80, 150, 400}) {
            h->ScanButton->click();
            QTest::qWait(delay);
            h->ScanButton->click();
            QVERIFY2(!h->scanRunning(), qPrintable(QString("stopped after %1 ms").arg(delay)));
            QVERIFY(QApplication::overrideCursor() == nullptr);
            QVERIFY(h->ActionDXReadAll->isEnabled());
            QVERIFY(h->BaudrateComboBox->isEnabled());
            QVERIFY(h->AutoUpdateButton->isEnabled());
        }
        // Rapid double presses while steps are being handed over.
        for (int i = 0; i < 20; ++i) {
            h->ScanButton->click();
            QCoreApplication::processEvents();
            h->ScanButton->click();
        }
        QVERIFY(!h->scanRunning());

        // Delete is refused during the scan, allowed afterwards.
        h->ScanButton->click();
        QVERIFY(WaitFor([&] { return h->DeviceListColumnListBox->topLevelItemCount() == 1; }, 5000));
        h->DeviceListColumnListBox->setCurrentItem(h->DeviceListColumnListBox->topLevelItem(0));
        QTest::keyClick(h->DeviceListColumnListBox, Qt::Key_Delete);
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 1);
        // The port closes under the running scan.
        h->ActionPortClose->trigger();
        QVERIFY(!h->scanRunning());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QTest::keyClick(h->DeviceListColumnListBox, Qt::Key_Delete);
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 0);

        // The window closes while a scan runs.
        QVERIFY(h.openPort(*bus_, 1000000, kScanOffset));
        h->ScanButton->click();
        QTest::qWait(100);
        QVERIFY(h->scanRunning());
    }

    // The bus vanishes in the middle of a pass: the scan ends by itself without a message.
    void busVanishesDuringScan() {
        VirtualBusProcess lost({"--demo"});
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(lost, 57600, kScanOffset));
        h->ScanButton->click();
        QTest::qWait(300);
        lost.kill();
        QVERIFY(WaitFor([&] { return !h->scanRunning(); }, 20000));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(h.dialogs.size(), std::size_t{1});
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    QApplication app(argc, argv);
    ScanTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ScanTest.moc"
