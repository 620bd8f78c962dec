// The protocol-1 servo tables pinned line by line against their register layouts, plus the
// rules every table keeps, the engineering texts of their conversions and the value checks
// that depend on their ranges and sets.
#include "catalogue/ControlTables.h"
#include "catalogue/EditLists.h"
#include "catalogue/EngineeringValue.h"
#include "catalogue/ValueCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace korven;

namespace {

// One value line of a layout: first address, width, caption of the first row, storage class,
// range, edit type and the list or conversion of the first row.
struct Line {
    // Address of the value's low byte; the line covers addr to addr + width - 1, so the second row
    // of a 2-byte value at 6 is address 7 and needs no line of its own.
    int addr;
    std::string_view caption;
    int width;
    TItemsDest store;
    std::int64_t min;
    std::int64_t max;
    TEditStype edit;
    // ExpectLayout compares this pointer, not the list's contents, so a table has to refer to the
    // very list object that the accessor in the layout returns.
    const TEditList* list = nullptr;
    double gain = 0.0;
    // Subtracted from the raw value before the gain is applied: with offset 2048 and gain 4.5, raw
    // 2148 gives (2148 - 2048) * 4.5 = 450.
    std::int32_t offset = 0;
    // An empty format marks a value without a conversion; gain and offset then stay at 0, which
    // KeepTheRowRules demands of the tables as well.
    std::string_view format = {};
};

// Expected shape of one whole table. The lines and hidden ranges together must cover addresses 0
// to rows - 1 exactly once, in any order. The visible count is written by hand rather than
// derived, so it acts as a second check on the hidden ranges.
struct Layout {
    int rows;
    std::vector<Line> lines;
    std::vector<std::pair<int, int>> hidden;  // hidden "(Reserved)" address ranges
    int visible;
};

// Replaces the lines of `base` that the new lines or hidden ranges overlap ("as X, except ...").
Layout Except(Layout base, int visible, std::vector<Line> lines, std::vector<std::pair<int, int>> hidden = {}) {
    // Both intervals are closed, so ranges that share a single address already overlap.
    auto overlaps = [](int a, int b, int lo, int hi) { return a <= hi && b >= lo; };
    // Clears the addresses lo to hi from the base. It has to run for every replacement before
    // anything new is appended, because it cannot tell old lines from new ones.
    auto drop = [&](int lo, int hi) {
        // A line goes as a whole even if only one of its bytes is hit. The addresses left over
        // must then be described again: replacing the 2-byte line at 22 with a 1-byte one leaves
        // 23 bare, which is why MX28Layout hides 23.
        std::erase_if(base.lines, [&](const Line& l) { return overlaps(l.addr, l.addr + l.width - 1, lo, hi); });
        std::vector<std::pair<int, int>> kept;
        // Hidden ranges, unlike lines, lose just the addresses that are hit. The survivors are
        // collected as one-address ranges in a separate vector, since the list being walked cannot
        // be changed meanwhile: hiding 50 to 55 and then dropping 52 leaves 50, 51, 53, 54 and 55.
        for (auto [a, b] : base.hidden) {
            for (int x = a; x <= b; ++x)
                if (x < lo || x > hi) kept.emplace_back(x, x);
        }
        base.hidden = std::move(kept);
    };
    // Dropping comes first for lines and hidden ranges alike. Should a new line and a new hidden
    // range overlap each other, both remain and ExpectLayout reports the address as seen twice,
    // instead of one silently removing the other.
    for (const Line& l : lines) drop(l.addr, l.addr + l.width - 1);
    for (auto [a, b] : hidden) drop(a, b);
    for (Line& l : lines) base.lines.push_back(std::move(l));
    for (auto h : hidden) base.hidden.push_back(h);
    // The row count is taken over from the base unchanged, so a caller whose table is longer sets
    // rows itself, before or after this call.
    base.visible = visible;
    return base;
}

// Builds the caption expected on row k of a value from the caption of its first row, low byte
// first: "Serial No. (LL)" with width 4 and k = 2 gives "Serial No. (HL)". Width must be 1, 2 or 4
// and k below it. No blank is required before the suffix, so "Goal Torque(L)" works too.
std::string Suffixed(std::string_view first, int width, int k) {
    if (k == 0) return std::string(first);
    static const char* const two[] = {"(L)", "(H)"};
    static const char* const four[] = {"(LL)", "(LH)", "(HL)", "(HH)"};
    const std::string_view firstSuffix = width == 2 ? "(L)" : "(LL)";
    // The size test keeps the subtraction from wrapping around on a short caption. A first row
    // without the low-byte suffix yields a text that matches no expected caption, so the
    // comparison in the caller fails visibly.
    if (first.size() < firstSuffix.size() || first.substr(first.size() - firstSuffix.size()) != firstSuffix)
        return "<no suffix>";
    const std::string base(first.substr(0, first.size() - firstSuffix.size()));
    return base + (width == 2 ? two[k] : four[k]);
}

// Checks a built table against a layout: every address described once, every row as stated.
void ExpectLayout(const TControlTable& t, const Layout& layout) {
    SCOPED_TRACE(std::string(t.Name));
    // A failed ASSERT leaves just this function, so the remaining tables of EveryRowAsLaidOut are
    // still checked. It also guards the indexing below, which relies on the table having as many
    // rows as the layout.
    ASSERT_EQ(t.size(), layout.rows);
    // Counts how often the layout describes each address; both the lines and the hidden ranges add
    // to it.
    std::vector<int> seen(static_cast<std::size_t>(layout.rows), 0);
    for (const Line& l : layout.lines) {
        SCOPED_TRACE(l.addr);
        for (int k = 0; k < l.width; ++k) {
            // Stops before the unchecked index below could run past the end when a line reaches
            // beyond the stated row count.
            ASSERT_LT(l.addr + k, layout.rows);
            ++seen[static_cast<std::size_t>(l.addr + k)];
            const TMemMapInfo& r = t.Rows[static_cast<std::size_t>(l.addr + k)];
            EXPECT_EQ(r.Caption, Suffixed(l.caption, l.width, k));
            EXPECT_FALSE(r.nonsense);
            // The first row holds the number of rows joined to it, so a 4-byte value has 3, 0, 0,
            // 0.
            EXPECT_EQ(r.MargeNext, k == 0 ? l.width - 1 : 0);
            EXPECT_EQ(r.ItemsDest, l.store);
            EXPECT_EQ(r.MinValue, l.min);
            EXPECT_EQ(r.MaxValue, l.max);
            EXPECT_EQ(r.EditType, l.edit);
            // List, gain, offset and format belong to the value as a whole and sit on its first
            // row. Continuation rows must carry null, zero and empty, while storage class, range
            // and edit type above are repeated on every row.
            EXPECT_EQ(r.DataList, k == 0 ? l.list : nullptr);
            EXPECT_EQ(r.EUConvGain, k == 0 ? l.gain : 0.0);  // exact: the same quotient
            EXPECT_EQ(r.EUConvOffset, k == 0 ? l.offset : 0);
            EXPECT_EQ(r.EUDispFormat, k == 0 ? l.format : std::string_view{});
        }
    }
    for (auto [a, b] : layout.hidden) {
        for (int x = a; x <= b; ++x) {
            SCOPED_TRACE(x);
            ASSERT_LT(x, layout.rows);
            ++seen[static_cast<std::size_t>(x)];
            const TMemMapInfo& r = t.Rows[static_cast<std::size_t>(x)];
            // Hidden rows are checked here for caption and flag alone; their storage class, range
            // and edit type are pinned in KeepTheRowRules.
            EXPECT_EQ(r.Caption, "(Reserved)");
            EXPECT_TRUE(r.nonsense);
        }
    }
    // A count of 0 is an address the layout forgot, 2 or more an overlap. This tests the layout
    // itself as much as the table.
    for (int x = 0; x < layout.rows; ++x) EXPECT_EQ(seen[static_cast<std::size_t>(x)], 1) << "address " << x;
    int visible = 0;
    for (const TMemMapInfo& r : t.Rows) visible += r.nonsense ? 0 : 1;
    EXPECT_EQ(visible, layout.visible);
}

// Gains are written as full-scale value over highest raw value, which must be the same quotient as
// in the tables because they are compared exactly. Raw 512 gives 512 * 300 / 1023 = 150.15, and
// raw 1023 gives 300.
constexpr double kAX = 300.0 / 1023;
constexpr double kMX = 360.0 / 4095;
constexpr double kEX = 250.92 / 4095;
constexpr double kPct = 100.0 / 1023;
// Highest unsigned 4-byte value, held in 64 bits so that it stays positive and the check can also
// be fed the value one above it.
constexpr std::int64_t kU32 = 4294967295LL;

// The five identity addresses that every table here starts with. Four lines fill five rows because
// the model number takes two. The AX and servo module layouts start from this one, so a change
// here reaches all the others.
Layout DefaultLayout() {
    return {5,
            {{0, "Model Number (L)", 2, dsROM, 0, 65535, edHex},
             {2, "Version of Firmware", 1, dsROM, 0, 255, edHex},
             {3, "ID", 1, dsEEP, 0, 253, edUint},
             {4, "Baudrate", 1, dsEEP, 0, 254, edList, &BaudListP1()}},
            {},
            5};
}

// Besides its own table, this is the base of the EX and MX layouts. A line changed here also
// changes them unless they replace that address.
Layout AXRXDXLayout() {
    Layout l = DefaultLayout();
    l.rows = 50;
    l.visible = 47;
    // Captions are compared character by character, including their unusual spellings. The "%fºC"
    // at 11 and "%.0fºC" at 43 differ on purpose of the comparison too: they give "80.00ºC" and
    // "40ºC".
    const std::vector<Line> more = {
        {5, "Return Delay Time", 1, dsEEP, 0, 254, edUint, nullptr, 2.0, 0, "%.fus"},
        {6, "CW Angle Limit (L)", 2, dsEEP, 0, 1023, edUint, nullptr, kAX, 0, "%.2fº"},
        {8, "CCW Angle Limit (L)", 2, dsEEP, 0, 1023, edUint, nullptr, kAX, 0, "%.2fº"},
        {11, "Highest Limit Temperature", 1, dsEEP, 10, 99, edUint, nullptr, 1.0, 0, "%fºC"},
        {12, "Lowest Limit Voltage", 1, dsEEP, 50, 250, edUint, nullptr, 0.1, 0, "%.1fV"},
        {13, "Highest Limit Voltage", 1, dsEEP, 50, 250, edUint, nullptr, 0.1, 0, "%.1fV"},
        {14, "Max Torque (L)", 2, dsEEP, 0, 1023, edUint, nullptr, kPct, 0, "%.1f%%"},
        {16, "Status Return Level", 1, dsEEP, 0, 2, edList, &StatusReturnList()},
        {17, "Alarm LED", 1, dsEEP, 0, 255, edHex},
        {18, "Alarm Shutdwon", 1, dsEEP, 0, 255, edHex},
        {20, "Down Calibration (L)", 2, dsROM, 0, 65535, edUint},
        {22, "Up Calibration (L)", 2, dsROM, 0, 65535, edUint},
        {24, "Torque Enable", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {25, "LED", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {26, "CW Compliance Margin", 1, dsRAM, 0, 255, edUint},
        {27, "CCW Compliance Margin", 1, dsRAM, 0, 255, edUint},
        {28, "CW Compliance Slope", 1, dsRAM, 0, 254, edUint},
        {29, "CCW Compliance Slope", 1, dsRAM, 0, 254, edUint},
        {30, "Goal Position (L)", 2, dsRAM, 0, 1023, edUint, nullptr, kAX, 0, "%.2fº"},
        {32, "Moving Speed (L)", 2, dsRAM, -1023, 1023, edSInt11, nullptr, 0.114, 0, "%.2frpm"},
        {34, "Torque Limit (L)", 2, dsRAM, 0, 1023, edUint},
        {36, "Present Position (L)", 2, dsROM, 0, 1023, edUint, nullptr, kAX, 0, "%.2fº"},
        {38, "Present Speed (L)", 2, dsROM, -1023, 1023, edSInt11, nullptr, 0.114, 0, "%.2frpm"},
        {40, "Present Load (L)", 2, dsROM, -1023, 1023, edSInt11, nullptr, kPct, 0, "%.1f%%"},
        {42, "Present Voltage", 1, dsROM, 0, 255, edUint, nullptr, 0.1, 0, "%.1fV"},
        {43, "Present Temperature", 1, dsROM, 0, 255, edUint, nullptr, 1.0, 0, "%.0fºC"},
        {44, "Registed Instruction", 1, dsROM, 0, 1, edList, &OnOffList()},
        {46, "Moving", 1, dsROM, 0, 1, edList, &OnOffList()},
        {47, "Lock", 1, dsRAM, 0, 1, edList, &LockList()},
        {48, "Punch (L)", 2, dsRAM, 0, 1023, edUint},
    };
    l.lines.insert(l.lines.end(), more.begin(), more.end());
    // Three single gaps in 50 rows leave the 47 visible ones stated above.
    l.hidden = {{10, 10}, {19, 19}, {45, 45}};
    return l;
}

Layout EX106Layout() {
    // Positions and angle limits widen to 0 to 4095 with their own gain. Drive Mode takes over the
    // hidden address 10, so hidden are 19, 45 and 50 to 55, eight of 58 rows, which leaves 50
    // visible.
    Layout l = Except(AXRXDXLayout(), 50,
                      {{6, "CW Angle Limit (L)", 2, dsEEP, 0, 4095, edUint, nullptr, kEX, 0, "%.2fº"},
                       {8, "CCW Angle Limit (L)", 2, dsEEP, 0, 4095, edUint, nullptr, kEX, 0, "%.2fº"},
                       {10, "Drive Mode", 1, dsEEP, 0, 3, edList, &DriveModeList()},
                       {30, "Goal Position (L)", 2, dsRAM, 0, 4095, edUint, nullptr, kEX, 0, "%.2fº"},
                       {36, "Present Position (L)", 2, dsROM, 0, 4095, edUint, nullptr, kEX, 0, "%.2fº"},
                       {56, "Sensed Current (L)", 2, dsROM, 0, 65535, edUint, nullptr, 10.0, 512, "%.0fmA"}},
                      {{50, 55}});
    // Except keeps the 50 rows of its base, so the longer table is set here. The order does not
    // matter, as Except works on addresses and never looks at rows.
    l.rows = 58;
    return l;
}

// Base of the MX64, MX106 and MX12W layouts, so its changes pass on to them as well.
Layout MX28Layout() {
    Layout l = AXRXDXLayout();
    l.rows = 74;
    // Address 23 is hidden because the divider at 22 needs one byte where a 2-byte value stood,
    // and 29 because the slope there has no successor. With the inherited 10, 19 and 45 this makes
    // 24 hidden rows out of 74, hence 50 visible.
    l = Except(std::move(l), 50,
               {{4, "Baudrate", 1, dsEEP, 0, 254, edList, &BaudListMX()},
                {6, "CW Angle Limit (L)", 2, dsEEP, 0, 4095, edUint, nullptr, kMX, 0, "%.2fº"},
                {8, "CCW Angle Limit (L)", 2, dsEEP, 0, 4095, edUint, nullptr, kMX, 0, "%.2fº"},
                {20, "Multi Turn Offset (L)", 2, dsEEP, -24576, 24576, edSint},
                {22, "Resolution Divider", 1, dsEEP, 1, 4, edUint},
                {26, "D Gain", 1, dsRAM, 0, 254, edUint},
                {27, "I Gain", 1, dsRAM, 0, 254, edUint},
                {28, "P Gain", 1, dsRAM, 0, 254, edUint},
                {30, "Goal Position (L)", 2, dsRAM, 0, 4095, edUint, nullptr, kMX, 0, "%.2fº"},
                {36, "Present Position (L)", 2, dsROM, 0, 4095, edUint, nullptr, kMX, 0, "%.2fº"},
                {56, "Sensed Current (L)", 2, dsROM, 0, 65535, edSint, nullptr, 10.0, 0, "%.0fmA"},
                {68, "Current (L)", 2, dsROM, 0, 4095, edUint, nullptr, 4.5, 2048, "%.0fmA"},
                {73, "Goal Acceleration", 1, dsRAM, 0, 254, edUint, nullptr, 8.583, 0, "%.1fdeg/sec²"}},
               {{23, 23}, {29, 29}, {50, 55}, {58, 67}, {70, 72}});
    return l;
}

// The lines at 70 to 72 that MX64 and MX106 share. They fill exactly the range MX28Layout hides,
// turning three hidden rows visible. Callers copy the vector before adding to it, so the shared
// one stays as it is.
const std::vector<Line>& MXTorqueLines() {
    static const std::vector<Line> lines = {
        {70, "Torque Control Mode Enable", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {71, "Goal Torque(L)", 2, dsRAM, -1023, 1023, edSInt11},
    };
    return lines;
}

// Differs from MX28 at 70 to 72 and in the temperature format at 43, which has no degree sign
// here. Three rows become visible: 50 + 3 = 53.
Layout MX64Layout() {
    std::vector<Line> lines = MXTorqueLines();
    lines.push_back({43, "Present Temperature", 1, dsROM, 0, 255, edUint, nullptr, 1.0, 0, "%.0fC"});
    return Except(MX28Layout(), 53, lines);
}

// Drive Mode at 10 replaces an inherited hidden row, so one more row is visible than on MX64. The
// temperature at 43 keeps the inherited format with the degree sign.
Layout MX106Layout() {
    std::vector<Line> lines = MXTorqueLines();
    lines.push_back({10, "Drive Mode", 1, dsEEP, 0, 3, edList, &DriveModeList()});
    return Except(MX28Layout(), 54, lines);
}

// Brings back the 2-byte calibration values at 20 and 22, which makes 23 visible again, and hides
// both inherited current values at 56 and 68. That is 50 + 1 - 4 = 47 visible rows. Present Speed
// at 38 is not replaced and keeps the gain 0.114.
Layout MX12WLayout() {
    return Except(
        MX28Layout(), 47,
        {{20, "Down Calibration (L)", 2, dsROM, 0, 65535, edUint},
         {22, "Up Calibration (L)", 2, dsROM, 0, 65535, edUint},
         {32, "Moving Speed (L)", 2, dsRAM, -1023, 1023, edSInt11, nullptr, 117.07 / 1024, 0, "%.2frpm"},
         {73, "Goal Acceleration", 1, dsRAM, 0, 254, edUint, nullptr, 1090.0 / 127, 0, "%.1fdeg/sec²"}},
        {{56, 57}, {68, 69}});
}

// Has no hidden rows: the lines run without a gap up to the 4-byte serial number at 68 to 71, so
// visible equals rows.
Layout Servo16432Layout() {
    Layout l = DefaultLayout();
    l.rows = 72;
    l.visible = 72;
    // The CCW limit comes first here, at 6, and the CW limit at 8, the reverse of the AX order.
    // Copying lines between the two families would swap the limits.
    const std::vector<Line> more = {
        {5, "WriteNVM", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {6, "CCW Angle Limit (L)", 2, dsEEP, 0, 3600, edUint, nullptr, 0.1, 0, "%.1fº"},
        {8, "CW Angle Limit (L)", 2, dsEEP, 0, 3600, edUint, nullptr, 0.1, 0, "%.1fº"},
        {10, "Lowest Alarm Voltage", 1, dsEEP, 50, 160, edUint, nullptr, 0.1, 0, "%.1fV"},
        {11, "Highest Alarm Voltage", 1, dsEEP, 50, 160, edUint, nullptr, 0.1, 0, "%.1fV"},
        {12, "Lowest Alarm Temperature", 1, dsEEP, 0, 100, edUint, nullptr, 1.0, 0, "%.0fºC"},
        {13, "Highest Alarm Temperature", 1, dsEEP, 0, 100, edUint, nullptr, 1.0, 0, "%.0fºC"},
        {14, "CW Alarm Duty (L)", 2, dsEEP, 0, 1000, edUint, nullptr, 0.1, 0, "%.1f%%"},
        {16, "CCW Alarm Duty (L)", 2, dsEEP, 0, 1000, edUint, nullptr, 0.1, 0, "%.1f%%"},
        {18, "Stall Timer (L)", 2, dsEEP, 0, 60000, edUint, nullptr, 1.0, 0, "%.0fms"},
        {20, "LED", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {21, "Enable Control", 1, dsRAM, 0, 2, edList, &EnableControlList()},
        {22, "P Gain", 1, dsEEP, 0, 254, edUint},
        {23, "I Gain", 1, dsEEP, 0, 254, edUint},
        {24, "D Gain", 1, dsEEP, 0, 254, edUint},
        {25, "Heating Control Level", 1, dsEEP, 0, 3, edList, &HeatingLevelList()},
        {26, "CW Duty Limit (L)", 2, dsEEP, 0, 1000, edUint, nullptr, 0.1, 0, "%.1f%%"},
        {28, "CCW Duty Limit (L)", 2, dsEEP, 0, 1000, edUint, nullptr, 0.1, 0, "%.1f%%"},
        {30, "CW Compliance Margin", 1, dsEEP, 0, 254, edUint, nullptr, 0.1, 0, "%.1fº"},
        {31, "CCW Compliance Margin", 1, dsEEP, 0, 254, edUint, nullptr, 0.1, 0, "%.1fº"},
        {32, "CW Compliance Slope", 1, dsEEP, 0, 254, edUint, nullptr, 1.0, 0, "%.0fº"},
        {33, "CCW Compliance Slope", 1, dsEEP, 0, 254, edUint, nullptr, 1.0, 0, "%.0fº"},
        {34, "Goal Position (L)", 2, dsRAM, 0, 3600, edUint, nullptr, 0.1, 0, "%.1fº"},
        {36, "Transition Time (L)", 2, dsRAM, 0, 60000, edUint, nullptr, 1.0, 0, "%.0fms"},
        {38, "Torque FF (L)", 2, dsRAM, -1000, 1000, edSint, nullptr, 0.1, 0, "%.1f%%"},
        {40, "Present Position (L)", 2, dsROM, 0, 3600, edUint, nullptr, 0.1, 0, "%.1fº"},
        {42, "Present Speed (L)", 2, dsROM, -3600, 3600, edSint, nullptr, 0.1, 0, "%.2fº/ms"},
        {44, "Present Load (L)", 2, dsROM, -1000, 1000, edSint, nullptr, 0.1, 0, "%.1f%%"},
        {46, "Present Voltage", 1, dsROM, 0, 255, edUint, nullptr, 0.1, 0, "%.1fV"},
        {47, "Present Temperature", 1, dsROM, 0, 255, edUint, nullptr, 1.0, 0, "%.0fºC"},
        {48, "Present Stall Timer (L)", 2, dsROM, 0, 65535, edUint, nullptr, 1.0, 0, "%.0fms"},
        {50, "KeepAlive Timeout", 1, dsEEP, 0, 254, edUint, nullptr, 1.0, 0, "%.0fs"},
        {51, "Compliance Offset", 1, dsEEP, 0, 254, edUint, nullptr, 0.1, 0, "%.1f%%"},
        {52, "Raw Position Value (L)", 2, dsROM, 0, 4095, edUint},
        {54, "PosCalibration  20 (L)", 2, dsEEP, 0, 4095, edSint},
        {56, "PosCalibration  30 (L)", 2, dsEEP, 0, 4095, edSint},
        {58, "PosCalibration  90 (L)", 2, dsEEP, 0, 4095, edSint},
        {60, "PosCalibration 180 (L)", 2, dsEEP, 0, 4095, edSint},
        {62, "PosCalibration 270 (L)", 2, dsEEP, 0, 4095, edSint},
        {64, "PosCalibration 330 (L)", 2, dsEEP, 0, 4095, edSint},
        {66, "PosCalibration 340 (L)", 2, dsEEP, 0, 4095, edSint},
        {68, "Serial No. (LL)", 4, dsEEP, 0, kU32, edHex},
    };
    l.lines.insert(l.lines.end(), more.begin(), more.end());
    return l;
}

// Replaces the seven calibration values at 54 to 67, which turns their edit type from signed to
// unsigned, and appends 72 to 86: seven 2-byte values and one byte make 15 rows, 72 + 15 = 87. The
// serial number at 68 stays in between.
Layout Servo16433Layout() {
    Layout l = Servo16432Layout();
    l.rows = 87;
    return Except(std::move(l), 87,
                  {{54, "ADVCalibration 0 (L)", 2, dsEEP, 0, 4095, edUint},
                   {56, "ADVCalibration 1 (L)", 2, dsEEP, 0, 4095, edUint},
                   {58, "ADVCalibration 2 (L)", 2, dsEEP, 0, 4095, edUint},
                   {60, "ADVCalibration 3 (L)", 2, dsEEP, 0, 4095, edUint},
                   {62, "ADVCalibration 4 (L)", 2, dsEEP, 0, 4095, edUint},
                   {64, "ADVCalibration 5 (L)", 2, dsEEP, 0, 4095, edUint},
                   {66, "ADVCalibration 6 (L)", 2, dsEEP, 0, 4095, edUint},
                   {72, "DEGCalibration 0 (L)", 2, dsEEP, 0, 36000, edUint},
                   {74, "DEGCalibration 1 (L)", 2, dsEEP, 0, 36000, edUint},
                   {76, "DEGCalibration 2 (L)", 2, dsEEP, 0, 36000, edUint},
                   {78, "DEGCalibration 3 (L)", 2, dsEEP, 0, 36000, edUint},
                   {80, "DEGCalibration 4 (L)", 2, dsEEP, 0, 36000, edUint},
                   {82, "DEGCalibration 5 (L)", 2, dsEEP, 0, 36000, edUint},
                   {84, "DEGCalibration 6 (L)", 2, dsEEP, 0, 36000, edUint},
                   {86, "Option Byte", 1, dsEEP, 0, 255, edHex}});
}

// Tables covered by KeepTheRowRules and by the set check at the end. A new table has to be added
// here and, with its layout, in EveryRowAsLaidOut. The pointers serve as identities later, so each
// accessor must return the same object on every call.
std::vector<const TControlTable*> ServoTables() {
    return {&MemMapDefault(), &MemMapAXRXDX(),      &MemMapEX106(),      &MemMapMX28(),  &MemMapMX64(),
            &MemMapMX106(),   &MemMapMX12W(),       &MemMapServo16432(), &MemMapServo16433()};
}

// Uses at(), so an address past the end throws and fails the test instead of reading foreign
// memory.
const TMemMapInfo& Row(const TControlTable& t, int addr) { return t.Rows.at(static_cast<std::size_t>(addr)); }

}  // namespace

// Pairs each table with its layout. A table that fails an ASSERT in ExpectLayout does not keep the
// next ones from being checked.
TEST(Protocol1ServoTables, EveryRowAsLaidOut) {
    const std::pair<const TControlTable*, Layout> cases[] = {
        {&MemMapDefault(), DefaultLayout()},       {&MemMapAXRXDX(), AXRXDXLayout()},
        {&MemMapEX106(), EX106Layout()},           {&MemMapMX28(), MX28Layout()},
        {&MemMapMX64(), MX64Layout()},             {&MemMapMX106(), MX106Layout()},
        {&MemMapMX12W(), MX12WLayout()},           {&MemMapServo16432(), Servo16432Layout()},
        {&MemMapServo16433(), Servo16433Layout()},
    };
    for (const auto& [table, layout] : cases) ExpectLayout(*table, layout);
}

TEST(Protocol1ServoTables, DeviatingCaptionsAndWidths) {
    // Rows whose caption does not follow the plain " (L)"/" (H)" pattern, or that a derived
    // table must have changed.
    struct Case {
        const TControlTable* table;
        int addr;
        std::string_view caption;
        bool hidden;
    };
    // Captions are spelled out in full instead of being built by Suffixed, so a mistake in that
    // helper cannot hide here. Neighbouring tables are paired on purpose of contrast: address 72
    // is the high byte of a value on MX64 and reserved on MX28.
    const Case cases[] = {
        {&MemMapMX64(), 71, "Goal Torque(L)", false},
        {&MemMapMX64(), 72, "Goal Torque(H)", false},
        {&MemMapMX106(), 72, "Goal Torque(H)", false},
        {&MemMapMX28(), 72, "(Reserved)", true},
        {&MemMapMX12W(), 23, "Up Calibration (H)", false},
        {&MemMapMX12W(), 57, "(Reserved)", true},
        {&MemMapMX12W(), 69, "(Reserved)", true},
        {&MemMapMX106(), 10, "Drive Mode", false},
        {&MemMapMX64(), 10, "(Reserved)", true},
        {&MemMapEX106(), 10, "Drive Mode", false},
        {&MemMapAXRXDX(), 10, "(Reserved)", true},
        {&MemMapAXRXDX(), 18, "Alarm Shutdwon", false},
        {&MemMapAXRXDX(), 44, "Registed Instruction", false},
        {&MemMapServo16432(), 55, "PosCalibration  20 (H)", false},
        {&MemMapServo16432(), 71, "Serial No. (HH)", false},
        {&MemMapServo16433(), 55, "ADVCalibration 0 (H)", false},
        {&MemMapServo16433(), 70, "Serial No. (HL)", false},
        {&MemMapServo16433(), 85, "DEGCalibration 6 (H)", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Row(*c.table, c.addr).Caption, c.caption) << c.table->Name << " " << c.addr;
        EXPECT_EQ(Row(*c.table, c.addr).nonsense, c.hidden) << c.table->Name << " " << c.addr;
    }
    // The 4-byte serial number of the servo modules is one value of four joined rows.
    for (const TControlTable* t : {&MemMapServo16432(), &MemMapServo16433()}) {
        EXPECT_EQ(Row(*t, 68).MargeNext, 3);
        EXPECT_EQ(Row(*t, 68).width(), 4);
        for (int a = 69; a <= 71; ++a) EXPECT_EQ(Row(*t, a).MargeNext, 0);
    }
    // Addresses the control-mode rules rely on: angle limits at 6/8 and positions at 30/36 on
    // AX to MX, and 6/8, 34/40 on the servo modules, each a 2-byte value.
    for (const TControlTable* t :
         {&MemMapAXRXDX(), &MemMapEX106(), &MemMapMX28(), &MemMapMX64(), &MemMapMX106(), &MemMapMX12W()}) {
        EXPECT_EQ(Row(*t, 6).Caption, "CW Angle Limit (L)") << t->Name;
        EXPECT_EQ(Row(*t, 8).Caption, "CCW Angle Limit (L)") << t->Name;
        EXPECT_EQ(Row(*t, 30).Caption, "Goal Position (L)") << t->Name;
        EXPECT_EQ(Row(*t, 36).Caption, "Present Position (L)") << t->Name;
        // One joined row after the first, meaning the value is two bytes wide.
        for (int a : {6, 8, 30, 36}) EXPECT_EQ(Row(*t, a).MargeNext, 1) << t->Name << " " << a;
    }
    for (const TControlTable* t : {&MemMapServo16432(), &MemMapServo16433()}) {
        EXPECT_EQ(Row(*t, 6).Caption, "CCW Angle Limit (L)");
        EXPECT_EQ(Row(*t, 8).Caption, "CW Angle Limit (L)");
        EXPECT_EQ(Row(*t, 34).Caption, "Goal Position (L)");
        EXPECT_EQ(Row(*t, 40).Caption, "Present Position (L)");
    }
}

// Checks the tables against themselves, without the layouts, so these rules also hold for values
// that a layout states wrongly. An ASSERT that fails here ends the whole test, including the
// tables still to come.
TEST(Protocol1ServoTables, KeepTheRowRules) {
    for (const TControlTable* t : ServoTables()) {
        SCOPED_TRACE(std::string(t->Name));
        ASSERT_GE(t->size(), 5);
        const std::string_view identity[] = {"Model Number (L)", "Model Number (H)", "Version of Firmware", "ID",
                                             "Baudrate"};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(*t, i).Caption, identity[i]);
        EXPECT_EQ(Row(*t, 0).MargeNext, 1);

        // The step is made at the end of the body, by the width of the value, so i always stands
        // on a first row and the joined rows are compared with it in the inner loop.
        for (int i = 0; i < t->size();) {
            SCOPED_TRACE(i);
            const TMemMapInfo& first = Row(*t, i);
            EXPECT_LE(first.Caption.size(), kCaptionChars);
            EXPECT_EQ(first.realrow, 0);
            EXPECT_EQ(first.ArraySize, 0);
            EXPECT_TRUE(first.MargeCaption.empty());
            EXPECT_TRUE(first.MargeNext == 0 || first.MargeNext == 1 || first.MargeNext == 3);
            // Holds in both directions: a list row needs a list, and a row of another edit type
            // must not carry one.
            EXPECT_EQ(first.EditType == edList, first.DataList != nullptr);
            // Tested one way only: without a format there must be no gain or offset left over.
            if (first.EUDispFormat.empty()) {
                EXPECT_EQ(first.EUConvGain, 0.0);
                EXPECT_EQ(first.EUConvOffset, 0);
            }
            if (first.Caption == "(Reserved)") {
                EXPECT_TRUE(first.nonsense);
                EXPECT_EQ(first.ItemsDest, dsROM);
                EXPECT_EQ(first.MinValue, 0);
                EXPECT_EQ(first.MaxValue, 255);
                EXPECT_EQ(first.EditType, edHex);
                EXPECT_EQ(first.MargeNext, 0);
                EXPECT_TRUE(first.EUDispFormat.empty());
                EXPECT_EQ(first.DataList, nullptr);
            } else {
                EXPECT_FALSE(first.nonsense);  // no named row of these tables is hidden
            }
            // MargeNext counts the rows after the first, so the serial number with 3 is 4 wide and
            // the next first row lies at 68 + 4 = 72.
            const int width = first.MargeNext + 1;
            // A joined value may not run past the end of the table; stopping here also keeps the
            // row lookups below in range.
            ASSERT_LE(i + width, t->size());
            for (int k = 1; k < width; ++k) {
                const TMemMapInfo& r = Row(*t, i + k);
                // A multi-byte value whose first caption lacks the low-byte suffix fails here,
                // because Suffixed then returns its "<no suffix>" text.
                EXPECT_EQ(r.Caption, Suffixed(first.Caption, width, k));
                EXPECT_EQ(r.MargeNext, 0);
                EXPECT_EQ(r.nonsense, first.nonsense);
                EXPECT_EQ(r.ItemsDest, first.ItemsDest);
                EXPECT_EQ(r.EditType, first.EditType);
                EXPECT_EQ(r.MinValue, first.MinValue);
                EXPECT_EQ(r.MaxValue, first.MaxValue);
                EXPECT_EQ(r.DataList, nullptr);
                EXPECT_TRUE(r.SetConcrete.empty());
                EXPECT_TRUE(r.EUDispFormat.empty());
                EXPECT_EQ(r.EUConvGain, 0.0);
            }
            i += width;
        }
    }
}

TEST(Protocol1ServoTables, EngineeringTexts) {
    struct Case {
        const TControlTable* table;
        int addr;
        std::int64_t raw;  // as read under the row's edit type
        std::string_view text;
    };
    // Each text is (raw - offset) * gain put through the row's format: for raw 612 on EX106, (612
    // - 512) * 10 = 1000mA. A bare "%f" gives two decimals here, "80.00ºC", not the six of C's
    // printf, while "%.f" gives none, as in "500us".
    const Case cases[] = {
        {&MemMapAXRXDX(), 30, 512, "150.15º"},
        {&MemMapAXRXDX(), 32, -500, "-57.00rpm"},  // word 1524: bit 10 set, magnitude 500
        {&MemMapAXRXDX(), 40, 600, "58.7%"},
        {&MemMapAXRXDX(), 5, 250, "500us"},
        {&MemMapAXRXDX(), 11, 80, "80.00ºC"},
        {&MemMapAXRXDX(), 12, 95, "9.5V"},
        {&MemMapAXRXDX(), 14, 1023, "100.0%"},
        {&MemMapAXRXDX(), 43, 40, "40ºC"},
        {&MemMapMX28(), 68, 2148, "450mA"},
        {&MemMapMX28(), 68, 0, "-9216mA"},
        {&MemMapMX28(), 56, -5, "-50mA"},
        {&MemMapMX28(), 36, 4095, "360.00º"},
        {&MemMapMX28(), 73, 10, "85.8deg/sec²"},
        {&MemMapMX28(), 11, 80, "80.00ºC"},
        {&MemMapEX106(), 56, 612, "1000mA"},
        {&MemMapEX106(), 56, 512, "0mA"},
        {&MemMapEX106(), 30, 4095, "250.92º"},
        {&MemMapEX106(), 5, 250, "500us"},
        {&MemMapMX64(), 43, 40, "40C"},
        {&MemMapMX106(), 43, 40, "40ºC"},
        {&MemMapMX12W(), 32, 1000, "114.33rpm"},
        {&MemMapMX12W(), 38, 1000, "114.00rpm"},  // the present speed keeps 0.114
        {&MemMapMX12W(), 73, 127, "1090.0deg/sec²"},
        {&MemMapServo16432(), 42, -36, "-3.60º/ms"},
        {&MemMapServo16432(), 34, 3600, "360.0º"},
        {&MemMapServo16432(), 38, -1000, "-100.0%"},
        {&MemMapServo16432(), 18, 60000, "60000ms"},
        {&MemMapServo16432(), 50, 30, "30s"},
        {&MemMapServo16432(), 32, 5, "5º"},
        {&MemMapServo16433(), 40, 1234, "123.4º"},
    };
    for (const auto& c : cases) {
        // The result is optional; the placeholder makes a missing conversion show up as a readable
        // mismatch rather than an access to an empty value.
        const auto text = EngineeringText(Row(*c.table, c.addr), c.raw);
        EXPECT_EQ(text.value_or("<none>"), c.text) << c.table->Name << " " << c.addr << " raw " << c.raw;
    }
    // Values without a conversion have no engineering text.
    for (const auto& [t, addr] : {std::pair{&MemMapMX64(), 71}, std::pair{&MemMapMX12W(), 20},
                                  std::pair{&MemMapServo16433(), 72}, std::pair{&MemMapAXRXDX(), 34}})
        EXPECT_FALSE(EngineeringText(Row(*t, addr), 100).has_value()) << t->Name << " " << addr;
}

TEST(Protocol1ServoTables, EditedValuesMeetRangesAndSets) {
    struct Case {
        const TControlTable* table;
        int addr;
        std::int64_t in;
        std::int64_t out;
        int beeps;
    };
    // Out-of-range input moves to the nearer limit with one beep, as 1024 to 1023 at address 30; a
    // value on the limit passes silently. On the MX Baudrate rows 250, 251, 253 and 254 lie inside
    // the range 0 to 254 but outside the set, and become 0.
    const Case cases[] = {
        {&MemMapAXRXDX(), 30, 1024, 1023, 1},
        {&MemMapAXRXDX(), 30, 1023, 1023, 0},
        {&MemMapAXRXDX(), 4, 251, 251, 0},  // BaudListP1 rows carry no set
        {&MemMapAXRXDX(), 4, 255, 254, 1},
        {&MemMapAXRXDX(), 3, 254, 253, 1},
        {&MemMapAXRXDX(), 11, 5, 10, 1},
        {&MemMapAXRXDX(), 32, -1024, -1023, 1},
        {&MemMapMX28(), 4, 251, 0, 1},  // outside {0..249, 252}
        {&MemMapMX28(), 4, 250, 0, 1},
        {&MemMapMX28(), 4, 252, 252, 0},
        {&MemMapMX28(), 4, 249, 249, 0},
        {&MemMapMX64(), 4, 253, 0, 1},
        {&MemMapMX106(), 4, 254, 0, 1},
        {&MemMapMX12W(), 4, 250, 0, 1},
        {&MemMapMX28(), 20, -30000, -24576, 1},
        {&MemMapMX28(), 22, 0, 1, 1},
        {&MemMapMX28(), 30, 4096, 4095, 1},
        {&MemMapEX106(), 10, 4, 3, 1},
        {&MemMapServo16432(), 34, 3601, 3600, 1},
        {&MemMapServo16432(), 10, 170, 160, 1},
        {&MemMapServo16432(), 68, 4294967296LL, 4294967295LL, 1},
        {&MemMapServo16433(), 72, 36001, 36000, 1},
    };
    for (const auto& c : cases) {
        // The callback does nothing, as the number of beeps is read from the result.
        const auto r = CheckCellValue(Row(*c.table, c.addr), c.in, [] {});
        EXPECT_EQ(r.value, c.out) << c.table->Name << " " << c.addr << " in " << c.in;
        EXPECT_EQ(r.beeps, c.beeps) << c.table->Name << " " << c.addr << " in " << c.in;
    }
    // Only the MX Baudrate rows restrict their values by a set.
    const TSetConcrete mxBaud{{0, 249}, {252, 252}};
    for (const TControlTable* t : ServoTables()) {
        for (int a = 0; a < t->size(); ++a) {
            // Tables are told apart by address, not by name, which relies on the accessors
            // returning the same object each time.
            const bool mx = a == 4 && (t == &MemMapMX28() || t == &MemMapMX64() || t == &MemMapMX106() ||
                                       t == &MemMapMX12W());
            // Compares every row, so a set that turns up on any other row fails just as a missing
            // or different one on an MX Baudrate row does.
            EXPECT_EQ(Row(*t, a).SetConcrete, mx ? mxBaud : TSetConcrete{}) << t->Name << " " << a;
        }
    }
}
