// The table of the Robot View: the tones by a device's own limits, the engineering part of the grid's texts,
// the torque writes grouped by address, and a Protocol 1.0 bus on korven-vbus (an AX-12 and an MX-28): rows,
// torque on and off in one sync write each, the values of a recording, an overheating servo, a device that
// falls silent.

#include "ops/watch/RobotViewTable.h"
#include "tests/ops/backup/OpenBusPort.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace korven::ops::test {
namespace {

using testsupport::VirtualBusProcess;

TEST(RobotViewRules, TonesFollowTheDevicesOwnLimits) {
    const DeviceLimits limits{80.0, 9.5, 16.0};
    struct Case {
        std::optional<double> temperature;
        std::optional<double> voltage;
        CellTone temperatureTone;
        CellTone voltageTone;
    } const cases[] = {
        {32.0, 12.0, CellTone::Plain, CellTone::Plain},
        {69.0, 9.5, CellTone::Plain, CellTone::Plain},   // the voltage limits themselves are inside
        {70.0, 16.0, CellTone::Warm, CellTone::Plain},   // within 10 degrees of the limit
        {80.0, 9.4, CellTone::Alarm, CellTone::Alarm},   // at the limit; below the lowest voltage
        {95.0, 16.1, CellTone::Alarm, CellTone::Alarm},  // above the highest voltage
        {std::nullopt, std::nullopt, CellTone::Plain, CellTone::Plain},  // no such item
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemperatureTone(c.temperature, limits), c.temperatureTone) << c.temperature.value_or(-1);
        EXPECT_EQ(VoltageTone(c.voltage, limits), c.voltageTone) << c.voltage.value_or(-1);
    }
    // A model without limits colours nothing.
    EXPECT_EQ(TemperatureTone(150.0, DeviceLimits{}), CellTone::Plain);
    EXPECT_EQ(VoltageTone(0.0, DeviceLimits{}), CellTone::Plain);
}

TEST(RobotViewRules, CellsShowTheEngineeringPartOfTheGridsText) {
    const std::pair<const char*, const char*> cases[] = {
        {"121 (12.1 V)", "12.1 V"},
        {"0x20 (overload)", "overload"},
        {"3 (position control (single turn; factory setting))", "position control (single turn; factory setting)"},
        {"2048", "2048"},
        {"", ""},
        {"(odd)", "(odd)"},
    };
    for (const auto& [grid, shown] : cases) EXPECT_EQ(EngineeringPart(grid), shown) << grid;
}

TEST(RobotViewRules, TorqueWritesGroupDevicesByTheAddressOfTheirTorqueEnable) {
    EXPECT_TRUE(PlanTorqueWrites({}).empty());
    // X series at 64, P series at 512; a device named twice is written once.
    EXPECT_EQ(PlanTorqueWrites({{1, 64}, {4, 512}, {2, 64}, {1, 64}, {5, 512}}),
              (std::vector<TorqueWrite>{{64, {1, 2}}, {512, {4, 5}}}));
}

const RobotViewRow& Row(const std::vector<RobotViewRow>& rows, int id) {
    for (const RobotViewRow& r : rows)
        if (r.id == id) return r;
    throw std::runtime_error("no row " + std::to_string(id));
}

template <class Kind>
constexpr std::size_t C(Kind c) { return ColumnOf(c); }

TEST(RobotViewTable, Protocol1BusRowsTorqueInOneSyncWriteRecordingAndASilentDevice) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"AX-12:1:1:1", "MX-28:3:1:1"}));
    ASSERT_TRUE(bus.started());
    OpenBusPort port(1, bus.ptyPath());
    RobotViewTable table(port.bus(), port.handle(), 1, false, 1000000);
    table.addDevice({1, "shoulder"});
    table.addDevice({3, "elbow"});
    EXPECT_THROW(table.addDevice({7, "wrist"}), WatchSetupError);
    ASSERT_EQ(table.size(), 2U);

    std::vector<RobotViewRow> rows = table.refresh(0.0);
    ASSERT_EQ(rows.size(), 2U);
    const RobotViewRow& ax = Row(rows, 1);
    EXPECT_TRUE(ax.fresh);
    EXPECT_EQ(ax.texts[C(RobotViewColumn::Joint)], "shoulder");
    EXPECT_EQ(ax.texts[C(RobotViewColumn::Model)], "AX-12");
    EXPECT_EQ(ax.texts[C(DashboardField::Mode)], "joint");  // from its angle limits
    EXPECT_EQ(ax.texts[C(DashboardField::HardwareError)], "none");
    EXPECT_FALSE(ax.rebootable);
    EXPECT_TRUE(ax.texts[C(DashboardField::Voltage)].ends_with("V")) << ax.texts[C(DashboardField::Voltage)];
    EXPECT_EQ(ax.tones[C(DashboardField::Temperature)], CellTone::Plain);
    EXPECT_EQ(ax.tones[C(DashboardField::Voltage)], CellTone::Plain);
    // Protocol 1.0 servos have no Operating Mode or Hardware Error Status item: those cells have no address.
    EXPECT_EQ(ax.addresses[C(DashboardField::HardwareError)], -1);
    EXPECT_EQ(ax.addresses[C(DashboardField::Torque)], 24);
    EXPECT_FALSE(ax.numbered);

    // Torque on for both in one sync write, then off again.
    for (const bool on : {true, false}) {
        const TorqueSwitchResult sent = SwitchTorque(port.bus(), port.handle(), 1, table.allTorqueTargets(), on);
        EXPECT_TRUE(sent.sent);
        EXPECT_EQ(sent.packets, 1U);
        rows = table.refresh(0.1);
        for (const int id : {1, 3})
            EXPECT_EQ(Row(rows, id).tips[C(DashboardField::Torque)].substr(0, 2), on ? "1 " : "0 ")
                << id << ": " << Row(rows, id).tips[C(DashboardField::Torque)];
    }

    // The values of a recording, one per column, only while asked for.
    EXPECT_FALSE(CsvValues(rows).has_value());
    table.setNumbers(true);
    rows = table.refresh(0.2);
    const auto values = CsvValues(rows);
    ASSERT_TRUE(values.has_value());
    const std::vector<CsvColumn> columns = table.csvColumns();
    ASSERT_EQ(values->size(), columns.size());
    EXPECT_EQ(columns.front().model, "AX-12");
    EXPECT_EQ(columns.front().caption, "Torque");
    for (const auto& v : *values) EXPECT_TRUE(v.has_value());

    // An overheating Protocol 1.0 servo: the alarm bit of its replies in words, red, and no reboot offered.
    ASSERT_EQ(bus.control("heat 1 1 85"), "ok\n");
    rows = table.refresh(0.25);
    const RobotViewRow& hot = Row(rows, 1);
    EXPECT_TRUE(hot.fresh);
    EXPECT_EQ(hot.hardwareError, "overheating");
    EXPECT_EQ(hot.texts[C(DashboardField::HardwareError)], "overheating");
    EXPECT_EQ(hot.tones[C(DashboardField::HardwareError)], CellTone::Alarm);
    EXPECT_EQ(hot.tones[C(DashboardField::Temperature)], CellTone::Alarm);
    EXPECT_FALSE(hot.rebootable);
    ASSERT_EQ(bus.control("heat 1 1 none"), "ok\n");

    // A device that falls silent keeps its row, greyed, with why.
    ASSERT_EQ(bus.control("fault 3 1 drop"), "ok\n");
    rows = table.refresh(0.3);
    const RobotViewRow& silent = Row(rows, 3);
    EXPECT_FALSE(silent.fresh);
    EXPECT_EQ(silent.texts[C(DashboardField::HardwareError)], "no reply");
    EXPECT_EQ(silent.tones[C(DashboardField::Voltage)], CellTone::Stale);
    EXPECT_EQ(silent.texts[C(RobotViewColumn::Model)], "MX-28");
    EXPECT_TRUE(Row(rows, 1).fresh);
    const auto partial = CsvValues(rows);
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->size(), columns.size());
    EXPECT_FALSE(partial->back().has_value());  // the silent device's fields are empty
}

}  // namespace
}  // namespace korven::ops::test
