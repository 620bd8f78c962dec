// Saving and restoring the listed devices' settings from the device list's context menu, against the
// virtual bus: a save of two devices at two rates, a device replaced behind the window's back through the
// bus's control socket, a restore through the preview with one item left out; refusals.
#include "WindowHarness.h"

#include "app/gui/RestorePreviewDialog.h"
#include "app/gui/SettingsBackupActions.h"
#include "ops/backup/BackupFile.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

using namespace korven;
using namespace korven::gui::test;

namespace {

// Reads a device into the grid; the read lists it.
void readDevice(WindowHarness& h, int id, std::uint32_t rate) {
    h->changecombaud(rate);
    h->SetIDComboBox->setValue(id);
    h->ActionDXReadAll->trigger();
}

// The preview's lines as "device | item | now | saved" (notes: their one text), with the check state.
QStringList previewLines(const gui::RestorePreviewDialog& d) {
    QStringList out;
    for (int i = 0; i < d.lines()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = d.lines()->topLevelItem(i);
        if (it->flags() & Qt::ItemIsUserCheckable)
            out << QString("%1 | %2 | %3 | %4").arg(it->text(0), it->text(1), it->text(2), it->text(3));
        else
            out << it->text(0);
    }
    return out;
}

struct Files {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

class SettingsBackupTest : public QObject {
    Q_OBJECT
private slots:
    // Two devices at two rates saved; device 3 replaced by a factory-fresh one; the restore previews its two
    // changed items, one is left out; only the other is written, verified, and the grid shows it.
    void saveChangeAndRestoreWithOneItemLeftOut() {
        VirtualBusProcess bus({"--device", "12:1:1:1", "--device", "29:3:3:1"});  // 1000000 and 500000 bit/s
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        readDevice(h, 3, 500000);
        h.editCell(5, "20");   // return delay
        h.editCell(11, "70");  // temperature limit
        QCOMPARE(h.valueText(5), std::string("20 (40us)"));
        const std::string savedLimit = h.valueText(11);
        readDevice(h, 1, 1000000);
        QCOMPARE(h.deviceList(), (std::vector<std::string>{"1 AX-12 1000000", "3 MX-28 500000"}));

        gui::SettingsBackupActions& actions = *h->settingsBackup;
        Files files;
        const QString file = files.path("bus");
        actions.chooseSaveFile = [&](QWidget*, const QString&, const QString& filter) {
            [&] { QVERIFY(filter.contains("*.json")); }();
            return file;
        };
        h.rates.clear();
        h.dialogs.clear();
        actions.ActionSettingsSave->trigger();
        QVERIFY(actions.busy());
        QVERIFY(actions.saveProgress() != nullptr);
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QVERIFY(h.sawDialog("The settings of 2 devices were saved to " + file + ".json."));
        // The port followed each device and came back to the window's rate.
        QCOMPARE(h.rates, (std::vector<std::uint32_t>{500000, 1000000}));
        QCOMPARE(h->COMUserBaudrate, 1000000U);
        QVERIFY(!h->busLock().heldByCurrentThread());
        const ops::BackupFile saved = ops::ReadBackupFile((file + ".json").toStdString());
        QCOMPARE(saved.devices.size(), std::size_t{2});
        QCOMPARE(saved.devices[1].id, 3);
        QCOMPARE(saved.devices[1].rate, 500000U);
        QCOMPARE(saved.devices[1].row(5)->text, std::string("20 (40us)"));

        // Behind the window's back: device 3 is replaced by a factory-fresh MX-28 at the same ID and rate.
        QVERIFY(bus.control("remove 3 1").find("ok") != std::string::npos);
        QVERIFY(bus.control("add 29:3:3:1").find("ok") != std::string::npos);

        h->SetIDComboBox->setValue(3);
        h->changecombaud(500000);  // the grid's device is the one restored: the window re-reads it
        QPointer<gui::RestorePreviewDialog> preview;
        actions.chooseOpenFile = [&](QWidget*, const QString&, const QString&) { return file + ".json"; };
        actions.presentPreview = [&](gui::RestorePreviewDialog& d) { preview = &d; };
        h.dialogs.clear();
        actions.ActionSettingsRestore->trigger();
        QVERIFY(preview != nullptr);
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QVERIFY(!preview->busy());
        const QStringList lines = previewLines(*preview);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("device 3 (MX-28 at 500000 bit/s) | Return Delay Time | 250 (500us) | 20 (40us)"));
        QVERIFY2(lines[1].startsWith("device 3 (MX-28 at 500000 bit/s) | Highest Limit Temperature | "),
                 qPrintable(lines[1]));
        QVERIFY(lines[1].endsWith("| " + QString::fromStdString(savedLimit)));
        QCOMPARE(lines[2], QString("device 1 (AX-12 at 1000000 bit/s): every setting is as saved."));
        QVERIFY(preview->applyButton()->isEnabled());

        preview->lines()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QTest::mouseClick(preview->applyButton(), Qt::LeftButton);
        QVERIFY(preview->busy());
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QVERIFY2(preview->summaryText().contains(
                     "device 3 (MX-28 at 500000 bit/s): 1 item written and verified (1 item left out)."),
                 qPrintable(preview->summaryText()));
        QVERIFY(preview->summaryText().contains("device 1 (AX-12 at 1000000 bit/s): every setting is as saved."));
        QVERIFY(!preview->applyButton()->isEnabled());
        QVERIFY(h.dialogs.empty());

        // Written: the return delay; left alone: the temperature limit, still at its factory value.
        QCOMPARE(h->COMUserBaudrate, 500000U);
        QCOMPARE(h.valueText(5), std::string("20 (40us)"));
        QVERIFY(h.valueText(11) != savedLimit);
        const std::string factoryLimit = h.valueText(11);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h.valueText(5), std::string("20 (40us)"));
        QCOMPARE(h.valueText(11), factoryLimit);

        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return preview == nullptr; }, 2000));
    }

    // Only a RAM item differs: the restore says that it compared the EEPROM settings only and offers the RAM
    // items; asked for, they are listed unchecked (the torque switch never), and a checked one is written.
    void restoreSaysWhatItComparesAndOffersRam() {
        VirtualBusProcess bus({"--device", "12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        readDevice(h, 1, 1000000);
        gui::SettingsBackupActions& actions = *h->settingsBackup;
        Files files;
        actions.chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return files.path("ram.json"); };
        actions.ActionSettingsSave->trigger();
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        const std::string margin = h.valueText(26);  // CW Compliance Margin, a RAM item
        h.editCell(26, "5");
        h.editCell(24, "1 (on)");  // torque on: not a setting the restore puts back
        const std::string torqueOn = h.valueText(24);
        QVERIFY2(torqueOn.starts_with("1"), torqueOn.c_str());
        QCOMPARE(h.valueText(26), std::string("5"));

        QPointer<gui::RestorePreviewDialog> preview;
        actions.chooseOpenFile = actions.chooseSaveFile;
        actions.presentPreview = [&](gui::RestorePreviewDialog& d) { preview = &d; };
        actions.ActionSettingsRestore->trigger();
        QVERIFY(preview != nullptr);
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QCOMPARE(preview->stateText(), QString("Nothing to restore: every saved setting is as on the devices. Only the "
                                               "EEPROM settings were compared: check \"Include RAM items\" to compare "
                                               "the RAM items (gains, limits) too."));
        QVERIFY(!preview->applyButton()->isEnabled());

        preview->includeRamBox()->setChecked(true);
        QVERIFY(actions.busy());
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        const QStringList lines = previewLines(*preview);
        QCOMPARE(lines, QStringList{"device 1 (AX-12 at 1000000 bit/s) | CW Compliance Margin (RAM) | 5 | " +
                                    QString::fromStdString(margin)});
        QVERIFY(preview->stateText().endsWith("The EEPROM and RAM items were compared; check a RAM item to write it."));
        QCOMPARE(preview->lines()->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QVERIFY(!preview->applyButton()->isEnabled());
        preview->lines()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(preview->applyButton(), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QVERIFY2(preview->summaryText().contains("1 item written and verified"), qPrintable(preview->summaryText()));
        h->ActionDXReadAll->trigger();
        QCOMPARE(h.valueText(26), margin);
        QCOMPARE(h.valueText(24), torqueOn);
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
    }

    // The demo bus: four devices at three rates saved, two of them changed through the grid; the preview
    // lists the changed items of both, each device once, and notes the unchanged ones. With
    // KORVEN_SCREENSHOT=<file.png> the preview is shown and grabbed.
    void demoBusPreview() {
        VirtualBusProcess bus({"--demo"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        readDevice(h, 4, 500000);
        readDevice(h, 3, 57143);
        readDevice(h, 2, 1000000);
        readDevice(h, 1, 1000000);
        QCOMPARE(h.deviceList().size(), std::size_t{4});
        gui::SettingsBackupActions& actions = *h->settingsBackup;
        Files files;
        actions.chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return files.path("demo.json"); };
        actions.ActionSettingsSave->trigger();
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 20000));
        QVERIFY(h.sawDialog("The settings of 4 devices were saved to " + files.path("demo.json") + "."));

        h.editCell(5, "100");  // device 1
        h.editCell(11, "75");
        readDevice(h, 3, 57143);
        h.editCell(5, "0");
        h.editCell(6, "1024");
        h.editCell(14, "512");

        QPointer<gui::RestorePreviewDialog> preview;
        actions.chooseOpenFile = [&](QWidget*, const QString&, const QString&) { return files.path("demo.json"); };
        actions.presentPreview = [&](gui::RestorePreviewDialog& d) { preview = &d; };
        actions.ActionSettingsRestore->trigger();
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 20000));
        QVERIFY(preview != nullptr);
        const QStringList lines = previewLines(*preview);
        QStringList items;
        for (const QString& l : lines) items << l.section(" | ", 0, 1);
        QCOMPARE(items, (QStringList{"device 1 (AX-12 at 1000000 bit/s) | Return Delay Time",
                                     "device 1 (AX-12 at 1000000 bit/s) | Highest Limit Temperature",
                                     "device 3 (MX-28 at 57143 bit/s) | Return Delay Time",
                                     "device 3 (MX-28 at 57143 bit/s) | CW Angle Limit (L)",
                                     "device 3 (MX-28 at 57143 bit/s) | Max Torque (L)",
                                     "device 2 (AX-18 at 1000000 bit/s): every setting is as saved.",
                                     "device 4 (RX-28 at 500000 bit/s): every setting is as saved."}));
        QCOMPARE(h->COMUserBaudrate, 57143U);

        const QByteArray shot = qgetenv("KORVEN_SCREENSHOT");
        if (!shot.isEmpty()) {
            preview->lines()->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
            preview->show();
            QVERIFY(QTest::qWaitForWindowExposed(preview));
            QTest::qWait(300);
            QVERIFY(preview->grab().save(QString::fromLocal8Bit(shot)));
            QTest::mouseClick(preview->applyButton(), Qt::LeftButton);
            QVERIFY(WaitFor([&] { return !actions.busy(); }, 20000));
            QTest::qWait(300);
            QVERIFY(preview->grab().save(QString::fromLocal8Bit(shot).replace(".png", "-summary.png")));
        }
    }

    // Slow devices: Stop during a save leaves no file; the port closing during a restore's reading ends the
    // worker at once, releases the bus and tells that nothing was written.
    void stopAndPortCloseWhileWorking() {
        VirtualBusProcess bus({"--device", "12:1:1:1", "--device", "12:2:1:1", "--device", "12:3:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000, 300));
        for (int id : {1, 2, 3}) readDevice(h, id, 1000000);
        gui::SettingsBackupActions& actions = *h->settingsBackup;
        Files files;
        actions.chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return files.path("all.json"); };
        actions.ActionSettingsSave->trigger();
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QVERIFY(QFile::exists(files.path("all.json")));

        for (const char* id : {"1", "2", "3"}) bus.control(std::string("fault ") + id + " 1 delay 150");
        actions.chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return files.path("stopped.json"); };
        h.dialogs.clear();
        actions.ActionSettingsSave->trigger();
        QVERIFY(WaitFor([&] { return actions.saveProgress() && actions.saveProgress()->labelText().startsWith("Reading"); }, 5000));
        QTest::mouseClick(actions.saveProgress()->findChild<QPushButton*>(), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QVERIFY(h.sawDialog("Stopped; nothing was saved."));
        QVERIFY(!QFile::exists(files.path("stopped.json")));

        QPointer<gui::RestorePreviewDialog> preview;
        actions.chooseOpenFile = [&](QWidget*, const QString&, const QString&) { return files.path("all.json"); };
        actions.presentPreview = [&](gui::RestorePreviewDialog& d) { preview = &d; };
        actions.ActionSettingsRestore->trigger();
        QVERIFY(preview != nullptr);
        gui::RestorePreviewDialog& dialog = *preview;
        QVERIFY(dialog.busy());
        QVERIFY(WaitFor([&] { return dialog.progressBar()->format().startsWith("Reading"); }, 5000));
        h->ActionPortClose->trigger();
        QVERIFY(!actions.busy());
        QVERIFY(!h->comactive());
        QVERIFY(!dialog.busy());
        QCOMPARE(dialog.summaryText(), QString("Stopped before every device was read; nothing was written."));
        QVERIFY(h->busLock().tryLockFor(std::chrono::milliseconds(0)));
        h->busLock().unlock();
    }

    // While the auto update runs, both are refused with a message and nothing is asked; a scan likewise.
    void refusedWhileAutoUpdateRuns() {
        VirtualBusProcess bus({"--device", "12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(bus, 1000000));
        h->ActionDXReadAll->trigger();
        gui::SettingsBackupActions& actions = *h->settingsBackup;
        // The device list's own context menu carries both, then (after a separator) the discovery's commands.
        QCOMPARE(h->DeviceListColumnListBox->contextMenuPolicy(), Qt::CustomContextMenu);
        QStringList items;
        for (const QAction* a : actions.DeviceListPopupMenu->actions()) items << a->text();
        QCOMPARE(items, (QStringList{"Save Settings...", "Restore Settings...", "", "Find Devices...", "Assign IDs...", "Robot..."}));
        int asked = 0;
        actions.chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return ++asked, QString(); };
        actions.chooseOpenFile = actions.chooseSaveFile;
        h->AutoUpdateButton->click();
        QVERIFY(h->AssignedMMThreadAutUpdate());
        h.dialogs.clear();
        actions.ActionSettingsSave->trigger();
        actions.ActionSettingsRestore->trigger();
        QCOMPARE(asked, 0);
        QVERIFY(!actions.busy());
        QCOMPARE(h.dialogs.size(), std::size_t{2});
        QCOMPARE(h.dialogs[0].caption, QString("WARNING"));
        QCOMPARE(h.dialogs[0].text, QString("Settings cannot be saved while a scan or the auto update runs."));
        QCOMPARE(h.dialogs[1].text, QString("Settings cannot be restored while a scan or the auto update runs."));
        QVERIFY(h->AssignedMMThreadAutUpdate());

        h->AutoUpdateButton->click();
        QVERIFY(!h->AssignedMMThreadAutUpdate());
        actions.ActionSettingsSave->trigger();
        QCOMPARE(asked, 1);
    }

    // A file that cannot be used is named in an error and no preview opens; a file saved under another
    // protocol is refused.
    void unusableFiles() {
        VirtualBusProcess bus({"--device", "350:1:3:2"});  // XL-320 at 1000000
        WindowHarness h({.generation = 2});
        QVERIFY(h.openPort(bus, 1000000));
        h->ActionDXReadAll->trigger();
        gui::SettingsBackupActions& actions = *h->settingsBackup;
        Files files;
        actions.chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return files.path("other.json"); };
        actions.ActionSettingsSave->trigger();
        QVERIFY(WaitFor([&] { return !actions.busy(); }, 10000));
        QVERIFY(QFile::exists(files.path("other.json")));
        QFile broken(files.path("broken.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"version\": 1,");
        broken.close();

        QVERIFY(h->SwitchProtocol(1));
        QVERIFY(h.openPort(bus, 1000000));
        bool previewed = false;
        actions.presentPreview = [&](gui::RestorePreviewDialog&) { previewed = true; };
        for (const QString& name : {QString("broken.json"), QString("other.json")}) {
            actions.chooseOpenFile = [&](QWidget*, const QString&, const QString&) { return files.path(name); };
            h.dialogs.clear();
            actions.ActionSettingsRestore->trigger();
            QCOMPARE(h.dialogs.size(), std::size_t{1});
            QCOMPARE(h.dialogs[0].caption, QString(name == "broken.json" ? "ERROR" : "WARNING"));
            QVERIFY(!previewed);
        }
        QCOMPARE(h.dialogs[0].text,
                 QString("The file holds settings of DYNAMIXEL2 devices; the protocol in use is DYNAMIXEL."));
    }
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    // A screenshot of the preview is taken on a real display (Xvfb).
    if (qEnvironmentVariableIsSet("KORVEN_SCREENSHOT")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    SettingsBackupTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "SettingsBackupTest.moc"
