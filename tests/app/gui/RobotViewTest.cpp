// "Robot View" against a mixed Protocol 2.0 bus on korven-vbus (an XM430-W350, an XL330-M288, an MX-28(2.0),
// an H42P-020-S300-R and the NAVCUBE2, which has none of the servo items): a row per device with its values
// in engineering units, the colours once the bus makes a servo overheat, another run warm and a third
// report an overload, torque on for a chosen row and off for all (read back from the devices), the reboot of
// the faulted after the question that lists their errors, a double-click selecting the device, a cell
// plotted and every row recorded to CSV; a robot file's devices with their joint names.
// KORVEN_SCREENSHOT=<file.png> grabs the window with the colours.
#include "WindowHarness.h"

#include "app/gui/PlotActions.h"
#include "app/gui/RobotViewActions.h"
#include "monitors/plot/PlotWindow.h"
#include "monitors/robotview/RobotViewWindow.h"
#include "ops/robot/RobotFile.h"

#include <QAction>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace korven;
using namespace korven::gui::test;
using Column = ops::RobotViewColumn;
using Field = ops::DashboardField;
using ops::CellTone;

namespace {

template <class Kind>
constexpr std::size_t C(Kind c) { return ops::ColumnOf(c); }

const ops::RobotViewRow* RowOf(monitors::RobotViewWindow& v, int id) {
    for (const auto& r : v.model().rows())
        if (r.id == id) return &r;
    return nullptr;
}

int IndexOf(monitors::RobotViewWindow& v, int id) {
    const auto& rows = v.model().rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return static_cast<int>(i);
    return -1;
}

// The row of `id` as the last refresh shows it satisfies `pred`.
bool WaitRow(monitors::RobotViewWindow& v, int id, const std::function<bool(const ops::RobotViewRow&)>& pred,
             int ms = 10000) {
    return WaitFor([&] {
        const ops::RobotViewRow* r = RowOf(v, id);
        return r != nullptr && r->fresh && pred(*r);
    }, ms);
}

template <class Kind>
std::string Text(monitors::RobotViewWindow& v, int id, Kind c) {
    const ops::RobotViewRow* r = RowOf(v, id);
    return r == nullptr ? "(no row)" : r->texts[C(c)];
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

class RobotViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        bus_ = std::make_unique<VirtualBusProcess>(VirtualBusProcess::deviceArgs(
            {"XM430-W350:1:3:3", "XL330-M288:2:3:3", "30:3:3:3", "2000:4:3:3", "20533:100:3:3"}));
        QVERIFY(bus_->started());
    }
    void cleanupTestCase() { bus_.reset(); }

    void rowsColoursTorqueAndReboot() {
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(*bus_, 1000000));
        for (const int id : {1, 2, 3, 4, 100}) {
            h->SetIDComboBox->setValue(id);
            h->ActionDXReadAll->trigger();
        }
        QCOMPARE(h.deviceList().size(), std::size_t{5});

        // "Robot View" sits in the left panel's menu, right after "Bus Log", with its shortcut.
        const auto entries = h->SpTBXPopupMenu1->actions();
        const int busLog = static_cast<int>(entries.indexOf(h->ActionBusLog));
        QVERIFY(busLog >= 0 && busLog + 1 < entries.size());
        QCOMPARE(entries[busLog + 1], h->robotView->ActionRobotView);
        QCOMPARE(h->robotView->ActionRobotView->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));

        h->robotView->ActionRobotView->trigger();
        monitors::RobotViewWindow* v = h->robotView->window();
        QVERIFY(v != nullptr && v->isVisible() && v->running());
        QCOMPARE(v->windowTitle(), QString("Robot View"));
        QVERIFY(WaitFor([&] { return v->model().rowCount() == 5 && v->refreshes() > 3; }, 20000));
        for (const int id : {1, 2, 3, 4}) QVERIFY2(WaitRow(*v, id, [](const auto&) { return true; }), std::to_string(id).c_str());

        // One row per device, values as the grid shows them in engineering units; the grid's whole text in the tip.
        QCOMPARE(Text(*v, 1, Column::Model), std::string("XM430-W350"));
        QCOMPARE(Text(*v, 3, Column::Model), std::string("MX-28(2.0)"));
        QCOMPARE(Text(*v, 4, Column::Model), std::string("H42P-020-S300-R"));
        QCOMPARE(Text(*v, 1, Field::Torque), std::string("torque off"));
        QCOMPARE(Text(*v, 1, Field::Goal), std::string("2048 pulse"));
        QCOMPARE(RowOf(*v, 1)->tips[C(Field::Goal)], std::string("2048 (2048 pulse)"));
        QVERIFY2(EndsWith(Text(*v, 1, Field::Voltage), " V"), Text(*v, 1, Field::Voltage).c_str());
        QVERIFY2(EndsWith(Text(*v, 2, Field::Temperature), "°C"), Text(*v, 2, Field::Temperature).c_str());
        QVERIFY2(EndsWith(Text(*v, 1, Field::LoadOrCurrent), "mA"), Text(*v, 1, Field::LoadOrCurrent).c_str());
        QVERIFY2(EndsWith(Text(*v, 3, Field::LoadOrCurrent), "%"), Text(*v, 3, Field::LoadOrCurrent).c_str());
        QCOMPARE(Text(*v, 1, Field::HardwareError), std::string("none"));
        // A model without the servo items: its cells stay empty.
        QCOMPARE(Text(*v, 100, Field::Goal), std::string());
        QCOMPARE(Text(*v, 100, Field::Temperature), std::string());
        for (const int id : {1, 2, 3, 4})
            for (const Field c : {Field::Temperature, Field::Voltage, Field::HardwareError})
                QCOMPARE(RowOf(*v, id)->tones[C(c)], CellTone::Plain);

        // The bus makes ID 1 overheat (above its limit of 80 °C) and ID 2 run close to its 70 °C; ID 3 reports an overload.
        QCOMPARE(bus_->control("heat 1 3 86"), std::string("ok\n"));
        QCOMPARE(bus_->control("heat 2 3 65"), std::string("ok\n"));
        QCOMPARE(bus_->control("hwerror 3 3 overload"), std::string("ok\n"));
        QVERIFY(WaitRow(*v, 1, [](const auto& r) {
            return r.tones[C(Field::Temperature)] == CellTone::Alarm && r.tones[C(Field::HardwareError)] == CellTone::Alarm;
        }));
        QCOMPARE(Text(*v, 1, Field::HardwareError), std::string("overheating"));
        QVERIFY(WaitRow(*v, 2, [](const auto& r) { return r.tones[C(Field::Temperature)] == CellTone::Warm; }));
        QCOMPARE(RowOf(*v, 2)->tones[C(Field::HardwareError)], CellTone::Plain);
        QVERIFY(WaitRow(*v, 3, [](const auto& r) { return r.hardwareError == "overload"; }));
        QCOMPARE(RowOf(*v, 3)->tones[C(Field::Temperature)], CellTone::Plain);
        const QModelIndex hot = v->model().index(IndexOf(*v, 1), static_cast<int>(C(Field::Temperature)));
        QCOMPARE(hot.data(Qt::BackgroundRole).value<QColor>(), monitors::RobotViewModel::background(CellTone::Alarm));
        QCOMPARE(v->model().index(IndexOf(*v, 2), static_cast<int>(C(Field::Temperature))).data(Qt::BackgroundRole).value<QColor>(),
                 monitors::RobotViewModel::background(CellTone::Warm));
        QVERIFY(v->RebootButton->isEnabled());
        if (const QByteArray shot = qgetenv("KORVEN_SCREENSHOT"); !shot.isEmpty()) {
            QTest::qWait(300);
            v->grab().save(QString::fromLocal8Bit(shot));
        }

        // Torque on for the chosen row (ID 2), then off for all in one packet (two addresses: a bulk write).
        v->Table->selectionModel()->select(v->model().index(IndexOf(*v, 2), 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(v->TorqueOnButton->isEnabled());
        v->TorqueOnButton->click();
        QVERIFY2(WaitRow(*v, 2, [](const auto& r) { return r.texts[C(Field::Torque)].starts_with("torque on"); }),
                 (Text(*v, 2, Field::Torque) + " / " + v->statusText().toStdString()).c_str());
        QCOMPARE(Text(*v, 4, Field::Torque), std::string("torque off"));
        v->Table->selectAll();
        v->torqueOnChosen();
        QVERIFY(WaitRow(*v, 4, [](const auto& r) { return r.texts[C(Field::Torque)].starts_with("torque on"); }));
        QTest::keyClick(v, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);  // the shortcut
        QVERIFY2(WaitFor([&] { return v->statusText().contains("Torque off for all: sent in 1 packet."); }, 10000),
                 qPrintable(v->statusText()));
        for (const int id : {1, 2, 3, 4})
            QVERIFY2(WaitRow(*v, id, [](const auto& r) { return r.texts[C(Field::Torque)] == "torque off"; }),
                     std::to_string(id).c_str());

        // Reboot of the faulted: the question lists their errors first; the errors are gone after it.
        // The motor has cooled down (a servo still above its limit detects overheating again at once).
        QCOMPARE(bus_->control("heat 1 3 40"), std::string("ok\n"));
        h.answer = [](const gui::DialogRequest&) { return gui::dbOK; };
        v->RebootButton->click();
        const auto* asked = h.dialog("Reboot the 2 devices in a hardware error?\n\nID 1 (XM430-W350): overheating\n"
                                     "ID 3 (MX-28(2.0)): overload");
        QVERIFY2(asked != nullptr, h.dialogs.empty() ? "no dialog" : qPrintable(h.dialogs.back().text));
        for (const int id : {1, 3})
            QVERIFY2(WaitRow(*v, id, [](const auto& r) { return r.hardwareError.empty() && !r.rebootable; }, 15000),
                     std::to_string(id).c_str());
        QVERIFY(WaitFor([&] { return !v->RebootButton->isEnabled(); }, 5000));

        // A double-click on a row selects its device in the main window.
        v->selectRowDevice(IndexOf(*v, 2));
        QCOMPARE(h->SetIDComboBox->value(), 2);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{1200});

        // Closing the port ends the refresh before the handle goes; opening it again starts it anew.
        h->ActionPortClose->trigger();
        QVERIFY(!v->running());
        QVERIFY(v->statusText().startsWith("The port is closed"));
        h->ActionPortOpen->trigger();
        QVERIFY(h->comactive());
        QVERIFY2(v->statusText().startsWith("No devices"), qPrintable(v->statusText()));  // the list starts empty
        // The window follows the device list: a device read is a row.
        h->SetIDComboBox->setValue(4);
        h->ActionDXReadAll->trigger();
        QVERIFY(WaitFor([&] { return v->running() && v->model().rowCount() == 1 && v->refreshes() > 3; }, 20000));
        QCOMPARE(Text(*v, 4, Column::Model), std::string("H42P-020-S300-R"));
    }

    void cellPlotsItsItemAndRowsRecordToCsv() {
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(*bus_, 1000000));
        for (const int id : {1, 2}) {
            h->SetIDComboBox->setValue(id);
            h->ActionDXReadAll->trigger();
        }
        h->robotView->showWindow();
        monitors::RobotViewWindow* v = h->robotView->window();
        QVERIFY(WaitFor([&] { return v->model().rowCount() == 2 && v->refreshes() > 2; }, 20000));

        // Recording every row to CSV (the cell menu's second entry).
        QTemporaryDir dir;
        const QString path = dir.path() + "/rows.csv";
        v->chooseFile = [&](QWidget*) { return path; };
        QMenu* menu = v->cellMenu(0, static_cast<int>(C(Field::Present)));
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QString("Plot Present of ID 1"));
        QVERIFY(menu->actions()[0]->isEnabled());
        QCOMPARE(menu->actions()[1]->text(), QString("Record All Rows to CSV..."));
        menu->actions()[1]->trigger();
        QVERIFY(v->recording());
        const long long from = v->refreshes();
        QVERIFY(WaitFor([&] { return v->refreshes() > from + 20; }, 10000));
        QTest::qWait(200);
        v->recordClick();
        QVERIFY(!v->recording());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() > 2, qPrintable(lines.join("|")));
        QVERIFY2(lines[0].startsWith("time (s),XM430-W350 ID 1: Torque"), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains("XL330-M288 ID 2: Temperature"), qPrintable(lines[0]));
        QCOMPARE(lines[1].count(','), lines[0].count(','));
        delete menu;

        // A cell of the position plots that item of that device in the Plot window (fed by the auto update).
        v->plotCell(IndexOf(*v, 2), static_cast<int>(C(Field::Present)));
        QCOMPARE(h->SetIDComboBox->value(), 2);
        const auto plots = h->plotActions->windows();
        QCOMPARE(plots.size(), qsizetype{1});
        QCOMPARE(plots[0]->deviceId(), 2);
        QCOMPARE(plots[0]->items().size(), std::size_t{1});
        QVERIFY2(plots[0]->items()[0].caption.starts_with("Present Position"), plots[0]->items()[0].caption.c_str());
        QVERIFY(h->AssignedMMThreadAutUpdate());
        QVERIFY(WaitFor([&] { return plots[0]->samplesTaken() > 3; }, 10000));
        // The dashboard goes on beside the auto update: both share the bus.
        const long long shared = v->refreshes();
        QVERIFY(WaitFor([&] { return v->refreshes() > shared + 10; }, 10000));
        h->ActionAutoUpdateStop->trigger();
        v->close();
        QVERIFY(!v->running());
    }

    void robotFileRowsCarryTheirJointNames() {
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(*bus_, 1000000));
        ops::RobotFile file;
        file.devices = {{1, 1020, "XM430-W350", 3, 1000000, "shoulder", {}, 5},
                        {2, 1200, "XL330-M288", 3, 1000000, "elbow", {}, 9},
                        {9, 12, "AX-12", 1, 1000000, "gripper", {}, 13}};
        h->robotView->setRobotFile(file);
        h->robotView->showWindow();
        monitors::RobotViewWindow* v = h->robotView->window();
        QVERIFY(WaitFor([&] { return v->model().rowCount() == 2 && v->refreshes() > 2; }, 20000));
        QCOMPARE(Text(*v, 1, Column::Joint), std::string("shoulder"));
        QCOMPARE(Text(*v, 2, Column::Joint), std::string("elbow"));
        QVERIFY(!v->Table->isColumnHidden(static_cast<int>(C(Column::Joint))));
        QVERIFY2(v->statusText().contains("device 9 (AX-12, gripper) is on another protocol or rate than the port."),
                 qPrintable(v->statusText()));
        // Back to the device list, which lists nothing yet.
        h->robotView->clearRobotFile();
        QVERIFY(WaitFor([&] { return v->model().rowCount() == 0; }, 5000));
        QVERIFY2(v->statusText().startsWith("No devices"), qPrintable(v->statusText()));
        v->close();
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

QTEST_MAIN(RobotViewTest)
#include "RobotViewTest.moc"
