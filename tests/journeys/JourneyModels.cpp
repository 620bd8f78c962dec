/*
 * Crosses a fixed table of devices with lists of road names to make the test cells, and decides
 * for each cell whether its body runs, is skipped or must fail. Cells() pairs a pointer into the
 * Models() table with a road name, and the test hands both to RunCell(), which asks
 * NotApplicable() first, then Pending(), and only then runs the body. The body turns the same
 * table row into a device string for the virtual bus. The tables are constant function-local
 * statics, built on first use, so the pointers in the cells stay valid while the tests run.
 */
#include "JourneyModels.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <ostream>


namespace korven::journeys {

// Rows are filled by position, so a value added or dropped shifts those after it. Keys must be
// unique, since they name the tests and pending entries; names need not be, and S16432 and S16433
// are both "Unknown". The RAM item's text must differ from what the device shows at power-on,
// because the edit road asserts that before it writes. An empty settings item, as THERMCAM has,
// keeps address -1, and the window's robot road then leaves the settings block out of its file.
const std::vector<Model>& Models() {
    using enum Monitor;
    // Generation 1 starts its scan at the rate it is given; generations 2 and 3 sweep from their top rate,
    // where these devices stand (1000000 and 3000000 bit/s), so that a scan finds them in its first pass.
    // key, name, number, generation, id, rate code, rate, ID and baud register, table size,
    // RAM item {address, value, text}, settings item, live item {address, grid caption, typed caption},
    // monitor, factory ID, rate code and rate.
    static const std::vector<Model> kModels{
        {"AX12", "AX-12", 12, 1, 7, 1, 1000000, 3, 4, 50, {25, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {36, "Present Position (L)", "Present Position"}, Servo, 1, 1, 1000000},
        {"MX28", "MX-28", 29, 1, 8, 34, 57143, 3, 4, 74, {25, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {36, "Present Position (L)", "present position"}, Servo, 1, 34, 57143},
        {"AXS1", "AX-S1", 13, 1, 30, 1, 1000000, 3, 4, 54, {52, "40", "40 (15.7%)"}, {5, "100", "100 (200us)"}, {30, "Light Center Data", "light center data"}, AxS1, 100, 1, 1000000},
        {"IOBOX2", "IOBOX2", 16416, 1, 20, 16, 117647, 3, 4, 96, {6, "1", "1 (on)"}, {19, "1", "1 (32M)"}, {56, "ADV 0(L)", "ADV 0"}, IoModule, 200, 1, 1000000},
        {"EX106", "EX-106+", 107, 1, 9, 34, 57143, 3, 4, 58, {25, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {36, "Present Position (L)", "Present Position"}, Servo, 1, 34, 57143},
        {"MX64", "MX-64", 310, 1, 10, 252, 3000000, 3, 4, 74, {25, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {36, "Present Position (L)", "Present Position"}, Servo, 1, 34, 57143},
        {"MX106", "MX-106", 320, 1, 11, 0, 2000000, 3, 4, 74, {25, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {36, "Present Position (L)", "Present Position"}, Servo, 1, 34, 57143},
        {"MX12W", "MX-12W", 360, 1, 12, 1, 1000000, 3, 4, 74, {25, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {36, "Present Position (L)", "Present Position"}, Servo, 1, 1, 1000000},
        {"S16432", "Unknown", 16432, 1, 13, 16, 117647, 3, 4, 72, {20, "1", "1 (on)"}, {22, "40", "40"}, {40, "Present Position (L)", "Present Position"}, Servo, 1, 4, 400000},
        {"S16433", "Unknown", 16433, 1, 14, 1, 1000000, 3, 4, 87, {20, "1", "1 (on)"}, {22, "40", "40"}, {40, "Present Position (L)", "Present Position"}, Servo, 1, 4, 400000},
        {"SONAR3", "SONAR3", 16388, 1, 15, 34, 57143, 3, 4, 54, {25, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {42, "Distance (L)", "Distance"}, Ultrasonic, 0, 34, 57143},
        {"NAVCUBE", "NAVCUBE", 20532, 1, 16, 1, 1000000, 3, 4, 58, {6, "1", "1 (on)"}, {8, "20", "20"}, {28, "QW (LL)", "qw"}, Imu, 100, 1, 1000000},
        {"IRARRAY", "IR ARRAY", 330, 1, 17, 1, 1000000, 3, 4, 62, {42, "10", "10"}, {5, "100", "100 (200us)"}, {24, "IR Fire Data1 (L)", "IR Fire Data1"}, None, 100, 1, 1000000},
        {"IOBOX1", "IOBOX1", 16389, 1, 18, 207, 9615, 3, 4, 51, {25, "1", "1"}, {5, "100", "100 (200us)"}, {26, "AD0 (L)", "AD0"}, None, 200, 1, 1000000},
        {"MDRV", "MDRV-A/MDRV-B", 16400, 1, 19, 1, 1000000, 3, 4, 126, {33, "1", "1 (on)"}, {5, "100", "100 (200us)"}, {60, "ADC0(L)", "ADC0"}, None, 1, 1, 1000000},
        {"XL320", "XL-320", 350, 2, 3, 3, 1000000, 3, 4, 53, {25, "2", "2"}, {5, "100", "100 (200us)"}, {37, "Present Position (L)", "Present Position"}, Servo, 1, 3, 1000000},
        {"H54", "H54-200-S500-R", 54024, 3, 2, 5, 3000000, 7, 8, 894, {563, "200", "200"}, {9, "100", "100 (200us)"}, {611, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"THERMCAM", "THERMCAM", 20531, 3, 21, 5, 3000000, 7, 8, 9624, {10, "1", "1 (on)"}, {}, {22, "FPA Temp (L)", "FPA Temp"}, Thermal, 200, 3, 1000000},
        {"NAVCUBE2", "NAVCUBE2", 20533, 3, 22, 5, 3000000, 7, 8, 62, {10, "1", "1 (on)"}, {12, "20", "20"}, {32, "QW (LL)", "qw"}, Imu, 100, 1, 57600},
        {"XL430", "XL430-W250", 1060, 3, 11, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XM430", "XM430-W350", 1020, 3, 12, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XH430V", "XH430-V210", 1050, 3, 17, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XL330", "XL330-M288", 1200, 3, 13, 5, 3000000, 7, 8, 228, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XW540", "XW540-T140", 1180, 3, 14, 5, 3000000, 7, 8, 662, {112, "100", "100 (22.9 rev/min)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XM540", "XM540-W150", 1130, 3, 18, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XH540V", "XH540-V270", 1140, 3, 19, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"MX28v2", "MX-28(2.0)", 30, 3, 15, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"MX64v2", "MX-64(2.0)", 311, 3, 20, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"H54P", "H54P-100-S500-R", 2010, 3, 16, 5, 3000000, 7, 8, 762, {513, "200", "200"}, {9, "100", "100 (200 us)"}, {580, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"YM080", "YM080-230-M001-RH", 4120, 3, 23, 5, 3000000, 7, 12, 920, {513, "1", "1 (on)"}, {13, "100", "100 (200 us)"}, {552, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XM335", "XM335-T323", 1710, 3, 24, 5, 3000000, 7, 8, 252, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 3, 1000000},
        {"X2C430", "2XC430-W250", 1160, 3, 25, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
        {"XD540", "XD540-T150", 1111, 3, 26, 5, 3000000, 7, 8, 662, {65, "1", "1 (on)"}, {9, "100", "100 (200 us)"}, {132, "Present Position (LL)", "Present Position"}, Servo, 1, 1, 57600},
    };
    return kModels;
}

// Generations 2 and 3 share a family: XL320 (generation 2) and H54 (generation 3) both give 2.
int Family(const Model& m) { return m.generation == 1 ? 1 : 2; }

// The third field is the baud register's code, not the rate in bit/s: MX-28 gives "29:8:34:1",
// although it runs at 57143. The window's auto update road passes the same string again to put a
// fresh device in the removed one's place.
std::string VbusDevice(const Model& m) {
    return std::to_string(m.number) + ":" + std::to_string(m.id) + ":" + std::to_string(m.rateCode) + ":" +
           std::to_string(m.generation);
}

// Only the ID and rate code differ from VbusDevice(): H54 gives "54024:1:1:3" here and
// "54024:2:5:3" there.
std::string FactoryVbusDevice(const Model& m) {
    return std::to_string(m.number) + ":" + std::to_string(m.factoryId) + ":" + std::to_string(m.factoryRateCode) +
           ":" + std::to_string(m.generation);
}

// Each name becomes the tail of a test name, and GoogleTest accepts only letters, digits and
// underscores there, hence "watch_by_caption" and not a spelling with spaces or dashes.
const std::vector<std::string>& CliRoads() {
    static const std::vector<std::string> kRoads{"ports",  "scan",   "discover", "read",    "write",
                                                 "watch",  "watch_by_caption", "backup", "diff", "restore",
                                                 "assign", "reboot", "sniff", "robot", "top"};
    return kRoads;
}

// Each name must match a branch of RunRoad() exactly; one without a branch ends in its last else
// and fails as "no such road".
const std::vector<std::string>& WindowRoads() {
    static const std::vector<std::string> kRoads{"scan", "select", "read_all", "edit", "auto_update", "monitor",
                                                 "plot", "robot", "robot_view"};
    return kRoads;
}

// The road is compared by name alone, so a rule written here for "scan" or "robot", which stand in
// both road lists, holds for the command line and the window alike.
std::optional<std::string> NotApplicable(const Model& m, const std::string& road) {
    if (road == "reboot" && m.generation == 1) return "Protocol 1.0 has no reboot instruction";
    return std::nullopt;
}

// The cell is spelled as RunCell() builds it, with the model's key: "AX12/read", not the printed
// "AX-12 / read". An entry with a misspelled key or road matches nothing and has no effect.
std::optional<PendingFault> Pending(const std::string& cell) {
    // THE PENDING LIST: cells that fail only through a fault being mended on another branch. Each entry is a
    // fault, its symptom, its road and the models whose cell on that road shows it.
    struct Entry {
        PendingFault fault;
        std::string road;
        // Keys as in Models(), such as "MX28v2", not display names.
        std::vector<std::string> models;
    };
    // While the list is empty, every lookup gives nullopt and RunCell() runs each applicable body
    // directly.
    static const std::vector<Entry> kPending{};
    // The first match wins, so a cell listed under two faults is judged by the symptom of the
    // earlier entry.
    for (const Entry& e : kPending)
        for (const std::string& key : e.models)
            if (cell == key + "/" + e.road) return e.fault;
    return std::nullopt;
}

// Cells come out model by model, with the roads in list order: 33 models on the 9 window roads
// make 297 cells. Roads that do not apply are included too, so they show up as skipped tests with
// a reason.
std::vector<Cell> Cells(const std::vector<std::string>& roads) {
    std::vector<Cell> cells;
    // The loop variable must stay a reference: its address goes into the cell, and a copy would be
    // gone after each pass.
    for (const Model& m : Models())
        for (const std::string& road : roads) cells.push_back({&m, road});
    return cells;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Cell.
void PrintTo(const Cell& cell, std::ostream* os) { *os << cell.model->name << " / " << cell.road; }

// Uses the key because names such as "MX-28(2.0)" hold characters GoogleTest rejects in a test
// name, and two models named "Unknown" would collide.
std::string CellName::operator()(const testing::TestParamInfo<Cell>& info) const {
    return info.param.model->key + "_" + info.param.road;
}

void RunCell(const Model& m, const std::string& road, const std::function<void()>& body) {
    // GTEST_SKIP returns from this function, so the body never starts for such a cell, even if it
    // is also listed as pending.
    if (const auto reason = NotApplicable(m, road)) GTEST_SKIP() << "does not apply: " << *reason;
    const std::string cell = m.key + "/" + road;
    const auto pending = Pending(cell);
    if (!pending) {
        body();
        return;
    }
    // Collects what a pending body reports, so that its expected failures do not fail the real
    // test.
    testing::TestPartResultArray results;
    {
        // The inner block matters: the reporter's destructor puts the real one back, and without
        // that the FAIL and GTEST_SKIP below would be swallowed as well. Only results reported on
        // this thread are caught.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::string failures;
    // Each failed part adds its message and a newline, so the text is empty exactly when nothing
    // failed; successes and skips are left out.
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed()) failures += results.GetTestPartResult(i).message() + std::string("\n");
    if (failures.empty())
        FAIL() << cell << " passes now: take it off the pending list (" << pending->fault << ").";
    // The symptom is a plain, case-sensitive substring, and one match anywhere in the joined
    // messages is enough. Otherwise the collected messages are printed, since the interception
    // kept them from the log.
    if (failures.find(pending->symptom) == std::string::npos)
        FAIL() << cell << " is pending for " << pending->fault << " but fails otherwise:\n" << failures;
    GTEST_SKIP() << "pending: " << pending->fault;
}

}  // namespace korven::journeys
