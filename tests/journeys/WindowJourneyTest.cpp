// The window's main roads (scan, select, Read All, edit, auto update, the device's monitor, the plot, the
// robot file, the Robot View), each against one model of every layout family on a virtual bus of its own:
// one test per model and road, the main window and its six monitor windows on the offscreen platform with
// the real bus libraries.

#include "JourneyModels.h"

#include "app/gui/DiscoveryActions.h"
#include "app/gui/MonitorHostAdapter.h"
#include "app/gui/RobotDialog.h"
#include "catalogue/ItemCaption.h"
#include "app/gui/PlotActions.h"
#include "app/gui/RobotViewActions.h"
#include "monitors/MonitorWindows.h"
#include "monitors/plot/PlotWindow.h"
#include "monitors/robotview/RobotViewWindow.h"
#include "monitors/thermal/ThermalImageView.h"
#include "tests/app/gui/WindowHarness.h"
#include "tests/cli/CliTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QLineSeries>
#include <QQuaternion>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <map>

namespace korven::journeys {
namespace {

using gui::test::WaitFor;
using gui::test::WindowHarness;
using testsupport::VirtualBusProcess;

// The scan's reply allowance: short, as every silent ping waits it out.
constexpr int kScanOffsetMs = 10;

// The main window with the six monitor windows the process start creates.
struct Rig {
    explicit Rig(const Model& m) : h({.generation = m.generation}), host(h.w()), servo(host), axs1(host), sonar(host),
                                   imu(host), io(host), thermal(host) {
        h->setMonitorWindows({&servo, &axs1, &sonar, &imu, &io, &thermal});
    }
    ~Rig() { h->setMonitorWindows({}); }

    monitors::TMonitorForm* monitorOf(Monitor which) {
        switch (which) {
            case Monitor::Servo: return &servo;
            case Monitor::AxS1: return &axs1;
            case Monitor::Ultrasonic: return &sonar;
            case Monitor::IoModule: return &io;
            case Monitor::Thermal: return &thermal;
            case Monitor::Imu: return &imu;
            case Monitor::None: return nullptr;
        }
        return nullptr;
    }
    std::vector<monitors::TMonitorForm*> all() { return {&servo, &axs1, &sonar, &imu, &io, &thermal}; }

    WindowHarness h;
    gui::MonitorHostAdapter host;
    monitors::TForm2 servo;
    monitors::TForm3 axs1;
    monitors::TForm4 sonar;
    monitors::TForm6 imu;
    monitors::TForm7 io;
    monitors::TForm8 thermal;
};

// What the user enters for the RAM item: a list's entry as its drop-down gives it, else the number.
QString Entered(WindowHarness& h, const Model& m) {
    const bool list = h->MemMapInfo().rows[static_cast<std::size_t>(m.ram.address)].EditType == edList;
    return QString::fromStdString(list ? m.ram.text : m.ram.value);
}

std::string ListRow(const Model& m) { return std::to_string(m.id) + " " + m.name + " " + std::to_string(m.rate); }

// The device read into the grid where it stands.
void ReadAll(Rig& r, const Model& m) {
    r.h->SetIDComboBox->setValue(m.id);
    r.h->ActionDXReadAll->trigger();
    ASSERT_EQ(r.h->DXDeviceType(), m.number);
    ASSERT_TRUE(r.h->DoEdit);
}

std::string Caption(WindowHarness& h, int address) {
    const int row = h.gridRowOf(address);
    return h->SG->model()->index(row - 1, 1).data().toString().toStdString();
}

// Rows as korven-cli reads them from the device (before the window holds the port).
std::map<int, std::pair<std::string, std::string>> CliRows(const VirtualBusProcess& bus, const Model& m) {
    const auto r = cli::test::RunCli({"read", "--port", bus.linkPath(), "--protocol", std::to_string(m.generation),
                                      "--baud", std::to_string(m.rate), "--id", std::to_string(m.id), "--offset",
                                      cli::test::kTestOffset});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<int, std::pair<std::string, std::string>> rows;
    for (const std::string& line : cli::test::Lines(r.out))
        if (const auto f = cli::test::Fields(line); f.size() == 3) rows[std::stoi(f[0])] = {f[1], f[2]};
    return rows;
}

void ScrollTo(WindowHarness& h, int address) {
    QCoreApplication::processEvents();  // the grid's scroll range follows its rows once laid out
    h->SG->scrollTo(h->SG->model()->index(h.gridRowOf(address) - 1, 2));
}

void RunRoad(const Model& m, const std::string& road) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({VbusDevice(m)}));
    ASSERT_TRUE(bus.started());

    if (road == "scan") {
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate, kScanOffsetMs));
        r.h->ScanButton->click();
        ASSERT_TRUE(r.h->scanRunning());
        const bool listed = WaitFor([&] { return !r.h.deviceList().empty(); }, 20000);
        r.h->ScanButton->click();  // the user's stop
        ASSERT_TRUE(listed);
        EXPECT_FALSE(r.h->scanRunning());
        EXPECT_EQ(r.h.deviceList(), std::vector<std::string>{ListRow(m)});
        EXPECT_EQ(r.h->COMUserBaudrate, m.rate);
    } else if (road == "select") {
        // A listed device at another rate than the port's: the port moves there and the model's table is read.
        Rig r(m);
        const std::uint32_t other = m.rate == 57600 ? 1000000 : 57600;
        ASSERT_TRUE(r.h.openPort(bus, other));
        auto* item = new QTreeWidgetItem(r.h->DeviceListColumnListBox);
        item->setText(0, QString::number(m.id));
        item->setText(1, QString::fromStdString(m.name));
        item->setText(2, QString::number(m.rate));
        r.h->DeviceListColumnListBox->setCurrentItem(item);
        r.h->DeviceListColumnListBoxClick();
        EXPECT_EQ(r.h->COMUserBaudrate, m.rate);
        EXPECT_EQ(r.h->SetIDComboBox->value(), m.id);
        EXPECT_EQ(r.h->DXDeviceType(), m.number);
        EXPECT_EQ(r.h->DXTableSize(), m.tableSize);
        EXPECT_TRUE(r.h->DoEdit);
        EXPECT_EQ(r.h.valueText(m.idAddress), std::to_string(m.id));
        EXPECT_FALSE(r.h->busLock().heldByCurrentThread());
    } else if (road == "read_all") {
        // The model's captions, and the settings the device holds as korven-cli reads them.
        const auto cli = CliRows(bus, m);
        ASSERT_FALSE(cli.empty());
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate));
        ReadAll(r, m);
        EXPECT_EQ(r.h->DXTableSize(), m.tableSize);
        EXPECT_EQ(r.h.deviceList(), std::vector<std::string>{ListRow(m)});
        EXPECT_EQ(r.h->MemMapInfo().visibleRows(), static_cast<int>(cli.size()));
        int settings = 0;
        for (const auto& [address, row] : cli) {
            EXPECT_EQ(Caption(r.h, address), row.first) << "address " << address;
            if (r.h->MemMapInfo().rows[static_cast<std::size_t>(address)].ItemsDest != dsEEP) continue;
            ++settings;
            EXPECT_EQ(r.h.valueText(address), row.second) << "address " << address << " (" << row.first << ")";
        }
        EXPECT_GE(settings, 2);  // at least the ID and the baud rate
        EXPECT_EQ(r.h.valueText(m.idAddress), std::to_string(m.id));
    } else if (road == "edit") {
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate));
        ReadAll(r, m);
        ASSERT_NE(r.h.valueText(m.ram.address), m.ram.text);
        ScrollTo(r.h, m.ram.address);  // the cell the user edits is in view
        r.h.editCell(m.ram.address, Entered(r.h, m));
        EXPECT_EQ(r.h.valueText(m.ram.address), m.ram.text);
        EXPECT_FALSE(r.h->editLockHeld());
        for (const auto& d : r.h.dialogs) ADD_FAILURE() << d.caption.toStdString() << ": " << d.text.toStdString();
        r.h->ActionDXReadAll->trigger();  // what the device holds now
        EXPECT_EQ(r.h.valueText(m.ram.address), m.ram.text);
        EXPECT_EQ(r.h->commIndicatorHint(), QString("OK"));
    } else if (road == "auto_update") {
        // The grid follows the device: one replaced by a fresh one under the running auto update shows its
        // power-on value again.
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate));
        ReadAll(r, m);
        const std::string powerOn = r.h.valueText(m.ram.address);
        ScrollTo(r.h, m.ram.address);  // the cell the user edits is in view, as are those the auto update renders
        r.h.editCell(m.ram.address, Entered(r.h, m));
        r.h->setAutoUpdateIntervalItem(10);
        int shown = 0;
        QObject::connect(&r.h.w(), &gui::TForm1::autoUpdateDataShown, &r.h.w(), [&] { ++shown; });
        r.h->ActionAutoUpdateStart->trigger();
        ASSERT_TRUE(r.h->AssignedMMThreadAutUpdate());
        ASSERT_TRUE(WaitFor([&] { return shown >= 3; }, 10000));
        ASSERT_EQ(r.h.valueText(m.ram.address), m.ram.text);
        ASSERT_EQ(bus.control("remove " + std::to_string(m.id) + " " + std::to_string(m.generation)), "ok\n");
        ASSERT_EQ(bus.control("add " + VbusDevice(m)), "ok\n");
        EXPECT_TRUE(WaitFor([&] { return r.h.valueText(m.ram.address) == powerOn; }, 10000))
            << r.h.valueText(m.ram.address);
        EXPECT_TRUE(r.h->AssignedMMThreadAutUpdate());
        r.h->ActionAutoUpdateStop->trigger();
        EXPECT_FALSE(r.h->AssignedMMThreadAutUpdate());
    } else if (road == "monitor") {
        // The model's monitor window, beside the main window and alone, takes live values.
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate));
        ReadAll(r, m);
        monitors::TMonitorForm* form = r.monitorOf(m.monitor);
        for (monitors::TMonitorForm* f : r.all()) EXPECT_EQ(f->isVisible(), f == form) << f->windowTitle().toStdString();
        if (form == nullptr) {
            // No window serves the model: none shows.
        } else if (m.monitor == Monitor::Imu) {
            r.h->ActionAutoUpdateStart->trigger();
            const QQuaternion rest = r.imu.view->scene().orientation();
            EXPECT_TRUE(WaitFor([&] { return r.imu.view->scene().orientation() != rest; }, 5000));
        } else if (m.monitor == Monitor::Thermal) {
            r.thermal.Button2Click();
            EXPECT_EQ(r.thermal.Button2->text(), QString("Stop"));
            EXPECT_TRUE(WaitFor([&] { return !r.thermal.Image32->frame().isNull(); }, 5000));
            EXPECT_EQ(r.thermal.Image32->frame().size(), QSize(80, 60));
            r.thermal.Button2Click();
        } else {
            form->Button2Click();
            EXPECT_EQ(form->Button2->text(), QString("Stop"));
            EXPECT_TRUE(r.h->AssignedMMThreadAutUpdate());
            EXPECT_TRUE(WaitFor([&] { return form->xaxis > 10; }, 5000)) << form->xaxis;
            form->Button2Click();
            EXPECT_EQ(form->Button2->text(), QString("Start"));
        }
        r.h->ActionAutoUpdateStop->trigger();
    } else if (road == "plot") {
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate));
        ReadAll(r, m);
        r.h->SG->clearSelection();
        r.h->SG->selectionModel()->select(r.h->SG->model()->index(r.h.gridRowOf(m.live.address) - 1, 1),
                                          QItemSelectionModel::Select);
        r.h->plotActions->ActionPlot->trigger();
        ASSERT_EQ(r.h->plotActions->windows().size(), 1);
        monitors::PlotWindow& w = *r.h->plotActions->windows().front();
        ASSERT_EQ(w.items().size(), 1U);
        EXPECT_EQ(w.items()[0].caption, m.live.caption);
        r.h->setAutoUpdateIntervalItem(10);
        r.h->ActionAutoUpdateStart->trigger();
        EXPECT_TRUE(WaitFor([&] { return w.samplesTaken() > 10; }, 10000)) << w.samplesTaken();
        const QString status = QString::fromStdString(m.name + " ID " + std::to_string(m.id) + ":");
        EXPECT_TRUE(WaitFor([&] { return w.StatusLabel->text().startsWith(status); }, 5000))
            << w.StatusLabel->text().toStdString();
        w.redraw();
        EXPECT_GT(w.series(0)->count(), 0);
        r.h->ActionAutoUpdateStop->trigger();
        w.close();
    } else if (road == "robot") {
        // "Robot...": a file that names the device where it stands with its settings item at the journey's
        // value; the check colours the row, Apply shows the plan, Write sets it, the check again finds it as
        // the file has it, and a double-click opens the device in the main window.
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate));
        QTemporaryDir dir;
        const QString path = dir.filePath("robot.yaml");
        std::string text = "devices:\n  " + std::to_string(m.id) + ":\n    model: " + std::to_string(m.number) +
                           "\n    protocol: " + std::to_string(m.generation) + "\n    rate: " + std::to_string(m.rate) + "\n";
        if (m.setting.address >= 0) {
            const WorkingTable table = SelectControlTable(m.generation, m.number, false);
            text += "    settings:\n      " + std::string(BareCaption(table.rows[static_cast<std::size_t>(m.setting.address)].Caption)) +
                    ": " + m.setting.value + "\n";
        }
        std::ofstream(path.toStdString()) << text;
        r.h->discovery->ActionRobot->trigger();
        gui::RobotDialog* dialog = r.h->discovery->robotDialog();
        ASSERT_NE(dialog, nullptr);
        QPointer<gui::RobotDialog> alive = dialog;
        dialog->SearchComboBox->setCurrentIndex(2);  // only where the file's device is
        ASSERT_TRUE(dialog->openFile(path)) << dialog->StatusLabel->text().toStdString();
        const auto state = [&] {
            EXPECT_EQ(dialog->DeviceTable->topLevelItemCount(), 1);
            const QTreeWidgetItem* row = dialog->DeviceTable->topLevelItem(0);
            return row ? row->text(3).toStdString() : std::string();
        };
        ASSERT_TRUE(WaitFor([&] { return !dialog->running(); }, 60000));
        if (state() == "Settings differ") {
            EXPECT_EQ(dialog->DeviceTable->topLevelItem(0)->background(0).color(), QColor(0xfb, 0xec, 0xc4));
            dialog->ApplyButton->click();
            ASSERT_TRUE(WaitFor([&] { return !dialog->running(); }, 60000));
            ASSERT_EQ(dialog->ApplyButton->text().toStdString(), "Write") << dialog->StatusLabel->text().toStdString();
            EXPECT_TRUE(dialog->DetailsView->toPlainText().startsWith("The plan"));
            dialog->ApplyButton->click();
            ASSERT_TRUE(WaitFor([&] { return !dialog->running() && dialog->StatusLabel->text().startsWith("The bus"); }, 60000));
        }
        EXPECT_EQ(state(), "OK") << dialog->StatusLabel->text().toStdString()
                                 << dialog->DetailsView->toPlainText().toStdString();
        EXPECT_EQ(dialog->StatusLabel->text().toStdString(), "The bus matches the file.");
        emit dialog->DeviceTable->itemDoubleClicked(dialog->DeviceTable->topLevelItem(0), 0);
        ASSERT_TRUE(WaitFor([&] { return alive.isNull(); }, 5000));
        EXPECT_EQ(r.h->SetIDComboBox->value(), m.id);
        EXPECT_EQ(r.h->DXDeviceType(), m.number);
        if (m.setting.address >= 0) {
            EXPECT_EQ(r.h.valueText(m.setting.address), m.setting.text);
        }
    } else if (road == "robot_view") {
        // The device listed, then "Robot View": its row refreshed by the group reads, and torque off for all.
        Rig r(m);
        ASSERT_TRUE(r.h.openPort(bus, m.rate));
        ReadAll(r, m);
        r.h->robotView->ActionRobotView->trigger();
        monitors::RobotViewWindow* v = r.h->robotView->window();
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(WaitFor([&] { return v->model().rowCount() == 1 && v->refreshes() > 3; }, 20000))
            << v->statusText().toStdString();
        ASSERT_TRUE(WaitFor([&] { return v->model().rows()[0].fresh; }, 5000));
        const ops::RobotViewRow& row = v->model().rows()[0];
        EXPECT_EQ(row.id, m.id);
        EXPECT_EQ(row.model, m.name);
        v->torqueOffAll();
        EXPECT_TRUE(WaitFor([&] { return v->statusText().contains("Torque off for all: sent in "); }, 10000))
            << v->statusText().toStdString();
        v->close();
        EXPECT_FALSE(v->running());
    } else {
        FAIL() << "no such road: " << road;
    }
}

class WindowJourney : public ::testing::TestWithParam<Cell> {};

TEST_P(WindowJourney, Road) {
    ASSERT_TRUE(VirtualBusProcess::available());
    RunCell(*GetParam().model, GetParam().road, [&] { RunRoad(*GetParam().model, GetParam().road); });
}

INSTANTIATE_TEST_SUITE_P(Matrix, WindowJourney, ::testing::ValuesIn(Cells(WindowRoads())), CellName());

}  // namespace
}  // namespace korven::journeys

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    korven::gui::test::PrepareEnvironment();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
