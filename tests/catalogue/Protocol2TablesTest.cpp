// The control tables of the XL-320, the generation-3 fall-back, the PRO servos, NAVCUBE2 and THERMCAM,
// pinned value by value, plus the rules every table keeps.
#include "catalogue/ControlTables.h"
#include "catalogue/EditLists.h"
#include "catalogue/EngineeringValue.h"
#include "catalogue/ValueCheck.h"
#include "catalogue/selection/Selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace korven;

namespace {

// The limits are 64-bit so that one type holds both the signed 32-bit range and 4294967295, which
// a 32-bit int cannot represent.
constexpr std::int64_t kI32Min = -2147483648LL;
constexpr std::int64_t kI32Max = 2147483647LL;
constexpr std::int64_t kU32Max = 4294967295LL;

// One value line as the register layout states it.
struct Line {
    // Address of the value's first byte, and also its index in Rows, because a table holds one row
    // per byte.
    int addr;
    std::string caption;
    // Size in bytes: 1, 2 or 4. The value covers the rows addr to addr + width - 1.
    int width;
    TItemsDest store;
    // Range expected in the row, both ends included. Later rows of a wider value repeat it, which
    // ExpectInvariants checks.
    std::int64_t min, max;
    TEditStype edit;
    // Compared by pointer, so the row must refer to this very list object and not to an equal
    // copy. The default null states that the value has no list.
    const TEditList* list = nullptr;
    // A gain of 0.0 with an empty format means no conversion to engineering units, so a line that
    // stops before these fields also asserts that there is none.
    double gain = 0.0;
    std::string format = {};
};

// Counts rows, not values: a four-byte value adds four. The nine of MemMapDefaultPRO are 2 + 4 + 1
// + 1 + 1.
int VisibleRows(const TControlTable& t) {
    int n = 0;
    for (const auto& r : t.Rows) n += r.nonsense ? 0 : 1;
    return n;
}

// Checks every line against the table, and that every address no line covers is a hidden row.
void ExpectLines(const TControlTable& t, const std::vector<Line>& lines) {
    // One flag per address, set below for each byte a line covers, so that the last loop can find
    // what the lines left out.
    std::vector<bool> described(t.Rows.size(), false);
    for (const Line& l : lines) {
        // The address tells failures apart where captions repeat, as with the 4800 "Data (L)"
        // lines of the THERMCAM table.
        SCOPED_TRACE(std::string(t.Name) + " @" + std::to_string(l.addr) + " " + l.caption);
        // Must come before the indexing below: a line that runs past the table would read outside
        // Rows and described. A failure returns from this helper only, and the calling test goes
        // on.
        ASSERT_LE(l.addr + l.width, t.size());
        const TMemMapInfo& first = t.Rows[static_cast<std::size_t>(l.addr)];
        EXPECT_EQ(first.Caption, l.caption);
        EXPECT_EQ(first.width(), l.width);
        EXPECT_FALSE(first.nonsense);
        EXPECT_EQ(first.ItemsDest, l.store);
        EXPECT_EQ(first.MinValue, l.min);
        EXPECT_EQ(first.MaxValue, l.max);
        EXPECT_EQ(first.EditType, l.edit);
        EXPECT_EQ(first.DataList, l.list);
        // The gains are computed, for example 300.0 / 1023, so the comparison allows for rounding
        // in the last places.
        EXPECT_DOUBLE_EQ(first.EUConvGain, l.gain);
        // Line has no offset field, so listing a value also asserts that its offset is zero.
        EXPECT_EQ(first.EUConvOffset, 0);
        EXPECT_EQ(first.EUDispFormat, l.format);
        // Marks the later bytes as well, though only the first row was compared. ExpectInvariants
        // is what ties the later rows to the first.
        for (int k = 0; k < l.width; ++k) described[static_cast<std::size_t>(l.addr + k)] = true;
    }
    // The reverse direction: a visible row missing from the list fails here, so adding a value to
    // a table means adding its line too.
    for (std::size_t a = 0; a < described.size(); ++a)
        if (!described[a]) {
            EXPECT_TRUE(t.Rows[a].nonsense) << t.Name << " address " << a << " neither listed nor hidden";
        }
}

// The rules every table keeps. `deviating` lists first addresses whose rows carry their own captions.
void ExpectInvariants(const TControlTable& t, int generation, std::vector<int> deviating = {}) {
    SCOPED_TRACE(std::string(t.Name));
    // One caption per address, not per value, hence nine entries for generation 3 and five for
    // anything else. The extra four are the bytes of the model information.
    const std::vector<std::string> identity =
        generation == 3 ? std::vector<std::string>{"Model Number (L)", "Model Number (H)", "Model Information (LL)",
                                                   "Model Information (LH)", "Model Information (HL)",
                                                   "Model Information (HH)", "Version of Firmware", "ID", "Baudrate"}
                        : std::vector<std::string>{"Model Number (L)", "Model Number (H)", "Version of Firmware", "ID",
                                                   "Baudrate"};
    ASSERT_GE(t.Rows.size(), identity.size());
    for (std::size_t i = 0; i < identity.size(); ++i) {
        EXPECT_EQ(t.Rows[i].Caption, identity[i]) << i;
        EXPECT_FALSE(t.Rows[i].nonsense) << i;
    }

    // Steps from value to value, not from row to row. The index must land on a first row each
    // time, or later rows would be judged by the rules for first rows.
    for (std::size_t a = 0; a < t.Rows.size();) {
        const TMemMapInfo& first = t.Rows[a];
        SCOPED_TRACE("address " + std::to_string(a) + " " + std::string(first.Caption));
        const int w = first.width();
        // Also keeps the loop finite, since a width of 0 would never advance the index. The
        // assertion leaves the function before that can happen.
        ASSERT_TRUE(w == 1 || w == 2 || w == 4);
        // Guards the reads of the later rows below, which go up to index a + w - 1.
        ASSERT_LE(a + static_cast<std::size_t>(w), t.Rows.size());
        EXPECT_EQ(first.realrow, 0);
        EXPECT_EQ(first.ArraySize, 0);
        EXPECT_TRUE(first.MargeCaption.empty());
        EXPECT_LE(first.Caption.size(), kCaptionChars);
        // Visibility is deliberately not part of this shape: the reserved row at 561 of the PRO
        // table is hidden, while the one at 15 of THERMCAM is visible.
        if (first.Caption == "(Reserved)") {
            EXPECT_EQ(first.ItemsDest, dsROM);
            EXPECT_EQ(first.MinValue, 0);
            EXPECT_EQ(first.MaxValue, 255);
            EXPECT_EQ(first.EditType, edHex);
            EXPECT_EQ(first.DataList, nullptr);
            EXPECT_TRUE(first.EUDispFormat.empty());
        }
        // Holds in one direction only: a list editor needs a list, but a list on a row with
        // another editor would not fail here.
        if (first.EditType == edList) {
            EXPECT_NE(first.DataList, nullptr);
        }
        if (first.EUDispFormat.empty()) {
            EXPECT_EQ(first.EUConvGain, 0.0);
        }

        // Matched by the first address of a value, so naming a later byte in deviating has no
        // effect.
        const bool ownCaptions = std::find(deviating.begin(), deviating.end(), static_cast<int>(a)) != deviating.end();
        std::vector<std::string> suffixed;
        if (!ownCaptions) {
            if (w == 2) {
                EXPECT_TRUE(first.Caption.ends_with(" (L)"));
            }
            if (w == 4) {
                EXPECT_TRUE(first.Caption.ends_with(" (LL)"));
            }
            // The result is indexed by byte offset. "Model Information (LL)" with width 4 must
            // yield the endings (LL), (LH), (HL) and (HH) in that order.
            suffixed = SuffixCaptions(first.Caption, w);
        }
        // Offset 0 is the first row, checked above. A one-byte value has no later rows and skips
        // this loop.
        for (int k = 1; k < w; ++k) {
            const TMemMapInfo& r = t.Rows[a + static_cast<std::size_t>(k)];
            if (!ownCaptions) {
                EXPECT_EQ(r.Caption, suffixed[static_cast<std::size_t>(k)]);
            }
            // Only the first row carries the span, so a later row looked at by itself reports a
            // width of 1.
            EXPECT_EQ(r.MargeNext, 0);
            EXPECT_EQ(r.nonsense, first.nonsense);
            EXPECT_EQ(r.ItemsDest, first.ItemsDest);
            EXPECT_EQ(r.EditType, first.EditType);
            EXPECT_EQ(r.MinValue, first.MinValue);
            EXPECT_EQ(r.MaxValue, first.MaxValue);
            // The list and the permitted set belong to the first row alone, while store, editor
            // and range are repeated on every row of the value.
            EXPECT_EQ(r.DataList, nullptr);
            EXPECT_TRUE(r.SetConcrete.empty());
            // A later row may leave its conversion empty, but if it has one it must equal the
            // first row's. The PRO voltage limits at 22 and 24 are the case that repeats it.
            if (!r.EUDispFormat.empty()) {
                EXPECT_EQ(r.EUDispFormat, first.EUDispFormat);
                EXPECT_EQ(r.EUConvGain, first.EUConvGain);
                EXPECT_EQ(r.EUConvOffset, first.EUConvOffset);
            }
        }
        a += static_cast<std::size_t>(w);
    }
}

// Uses at(), so an address outside the table throws and fails the test instead of reading past the
// rows. The result refers into the table, which lets callers compare rows by address.
const TMemMapInfo& Row(const TControlTable& t, int addr) { return t.Rows.at(static_cast<std::size_t>(addr)); }

// The fallback text turns a missing conversion into a readable mismatch. The raw value is not
// checked against the row's range here.
std::string text(const TControlTable& t, int addr, std::int64_t raw) {
    return EngineeringText(Row(t, addr), raw).value_or("<none>");
}

}  // namespace

// The second argument selects the expected identity block, so the XL-320 is held to the five-row
// form and the other four tables to the nine-row form.
TEST(Protocol2Tables, EveryTableKeepsTheRowRules) {
    ExpectInvariants(MemMapXL320(), 2);
    ExpectInvariants(MemMapDefaultPRO(), 3);
    ExpectInvariants(MemMapPRO(), 3);
    ExpectInvariants(MemMapNAVCUBE2(), 3, {18});  // both RAMVersion rows carry the bare caption
    ExpectInvariants(MemMapTHERMCAM(), 3);
}

TEST(Protocol2Tables, XL320) {
    const auto& t = MemMapXL320();
    EXPECT_EQ(t.Name, "MemMapXL320");
    // The last value, Punch, starts at 51 and takes two bytes, which gives 53.
    ASSERT_EQ(t.size(), 53);
    // The other 11 rows are hidden: 10, 19 to 23, 29, 34, 43, 44 and 48.
    EXPECT_EQ(VisibleRows(t), 42);
    // The raw value 1023 stands for 300 degrees or for 100 percent, so the divisor is 1023 and not
    // 1024.
    const double deg = 300.0 / 1023, pct = 100.0 / 1023;
    ExpectLines(t, {
        {0, "Model Number (L)", 2, dsROM, 0, 65535, edHex},
        {2, "Version of Firmware", 1, dsROM, 0, 255, edHex},
        {3, "ID", 1, dsEEP, 0, 252, edUint},
        {4, "Baudrate", 1, dsEEP, 0, 254, edList, &BaudListXL()},
        {5, "Return Delay Time", 1, dsEEP, 0, 254, edUint, nullptr, 2.0, "%.fus"},
        {6, "CW Angle Limit (L)", 2, dsEEP, 0, 1023, edUint, nullptr, deg, "%.2fº"},
        {8, "CCW Angle Limit (L)", 2, dsEEP, 0, 1023, edUint, nullptr, deg, "%.2fº"},
        {11, "Control Mode", 1, dsEEP, 1, 2, edList, &XLControlModeList()},
        {12, "Limit Temperature", 1, dsEEP, 10, 99, edUint, nullptr, 1.0, "%fºC"},
        {13, "Lowest Limit Voltage", 1, dsEEP, 50, 250, edUint, nullptr, 0.1, "%.1fV"},
        {14, "Highest Limit Voltage", 1, dsEEP, 50, 250, edUint, nullptr, 0.1, "%.1fV"},
        {15, "Max Torque (L)", 2, dsEEP, 0, 1023, edUint, nullptr, pct, "%.1f%%"},
        {17, "Status Return Level", 1, dsEEP, 0, 2, edList, &StatusReturnList()},
        {18, "Alarm Shutdwon", 1, dsEEP, 0, 255, edHex},
        {24, "Torque Enable", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {25, "LED", 1, dsRAM, 0, 7, edUint},
        {26, "D Gain", 1, dsRAM, 0, 254, edUint},
        {27, "I Gain", 1, dsRAM, 0, 254, edUint},
        {28, "P Gain", 1, dsRAM, 0, 254, edUint},
        {30, "Goal Position (L)", 2, dsRAM, 0, 1023, edUint, nullptr, deg, "%.2fº"},
        {32, "Goal Velocity (L)", 2, dsRAM, -1023, 1023, edSInt11, nullptr, 0.114, "%.2frpm"},
        {35, "Goal Torque (L)", 2, dsRAM, 0, 1023, edUint},
        {37, "Present Position (L)", 2, dsROM, 0, 1023, edUint, nullptr, deg, "%.2fº"},
        {39, "Present Speed (L)", 2, dsROM, -1023, 1023, edSInt11, nullptr, 0.114, "%.2frpm"},
        {41, "Present Load (L)", 2, dsROM, -1023, 1023, edSInt11, nullptr, pct, "%.1f%%"},
        {45, "Present Voltage", 1, dsROM, 0, 255, edUint, nullptr, 0.1, "%.1fV"},
        {46, "Present Temperature", 1, dsROM, 0, 255, edUint, nullptr, 1.0, "%.0fºC"},
        {47, "Registed Instruction", 1, dsROM, 0, 1, edList, &OnOffList()},
        {49, "Moving", 1, dsROM, 0, 1, edList, &OnOffList()},
        {50, "Hardware Error Status", 1, dsROM, 0, 255, edHex},
        {51, "Punch (L)", 2, dsRAM, 0, 1023, edUint},
    });

    // Only the baud rate has a set narrower than its range: a code above 3 passes the range and becomes 0.
    const auto& baud = Row(t, 4);
    EXPECT_EQ(baud.SetConcrete, (TSetConcrete{{0, 3}}));
    // The replacement is 0, not the nearest permitted code 3, so a refused choice ends at the
    // lowest rate in the list.
    EXPECT_EQ(CheckCellValue(baud, 4).value, 0);
    EXPECT_EQ(CheckCellValue(baud, 4).beeps, 1);
    EXPECT_EQ(BaudListXL().item(0).value_or(""), "9600bps");
    // The upper edge of the set passes unchanged and without a beep.
    EXPECT_EQ(CheckCellValue(baud, 3).value, 3);
    EXPECT_EQ(CheckCellValue(baud, 3).beeps, 0);

    const auto& mode = Row(t, 11);
    // Here the set equals the range 1 to 2. The list still has an entry for 0, because the raw
    // value is the index into it, and entering 0 gives 1 with one beep.
    EXPECT_EQ(mode.SetConcrete, (TSetConcrete{{1, 2}}));
    EXPECT_EQ(CheckCellValue(mode, 0).value, 1);
    EXPECT_EQ(CheckCellValue(mode, 0).beeps, 1);
    EXPECT_EQ(XLControlModeList().items, (std::vector<std::string>{"NON", "Wheel Mode", "Join Mode"}));

    // Rows are told apart by address, so r, baud and mode must all stay references into the same
    // table. A copy would never match and the two exceptions would fail.
    for (const auto& r : t.Rows)
        if (&r != &baud && &r != &mode) {
            EXPECT_TRUE(r.SetConcrete.empty()) << r.Caption;
        }

    EXPECT_EQ(text(t, 5, 250), "500us");
    // 512 * 300 / 1023 is 150.1466, rounded to two places.
    EXPECT_EQ(text(t, 6, 512), "150.15º");
    // A plain %f prints two decimals here, not the six that C's printf would give.
    EXPECT_EQ(text(t, 12, 40), "40.00ºC");
    EXPECT_EQ(text(t, 13, 120), "12.0V");
    EXPECT_EQ(text(t, 15, 1023), "100.0%");
    // -1023 * 0.114 is -116.622. The sign comes from the raw value, as the gain is positive.
    EXPECT_EQ(text(t, 32, -1023), "-116.62rpm");
    EXPECT_EQ(text(t, 41, -512), "-50.0%");
    EXPECT_EQ(text(t, 46, 37), "37ºC");
}

// Besides being a table of its own, this one is the reference for the first nine rows of
// MemMapNAVCUBE2, so a change here must be made there too.
TEST(Protocol2Tables, DefaultPRO) {
    const auto& t = MemMapDefaultPRO();
    EXPECT_EQ(t.Name, "MemMapDefaultPRO");
    ASSERT_EQ(t.size(), 9);
    EXPECT_EQ(VisibleRows(t), 9);
    ExpectLines(t, {
        {0, "Model Number (L)", 2, dsROM, 0, 65535, edHex},
        {2, "Model Information (LL)", 4, dsROM, 0, kU32Max, edHex},
        {6, "Version of Firmware", 1, dsROM, 0, 255, edHex},
        {7, "ID", 1, dsEEP, 0, 252, edUint},
        {8, "Baudrate", 1, dsEEP, 0, 5, edList, &BaudListPRO()},
    });
}

TEST(Protocol2Tables, PRO) {
    const auto& t = MemMapPRO();
    EXPECT_EQ(t.Name, "MemMapPRO");
    ASSERT_EQ(t.size(), 894);
    // Of the 797 hidden rows, 512 are the indirect addresses and 256 the indirect data. The
    // remaining 29 are gaps between values.
    EXPECT_EQ(VisibleRows(t), 97);
    const auto* ext = &ExternalPortModeList();
    ExpectLines(t, {
        {0, "Model Number (L)", 2, dsROM, 0, 65535, edHex},
        {2, "Model Information (LL)", 4, dsROM, 0, kU32Max, edHex},
        {6, "Version of Firmware", 1, dsROM, 0, 255, edHex},
        {7, "ID", 1, dsEEP, 0, 252, edUint},
        {8, "Baudrate", 1, dsEEP, 0, 5, edList, &BaudListPRO()},
        {9, "Return Delay Time", 1, dsEEP, 0, 254, edUint, nullptr, 2.0, "%.fus"},
        {11, "Operating Mode", 1, dsEEP, 0, 4, edList, &OperatingModeList()},
        {13, "Homing offse (LL)", 4, dsEEP, kI32Min, kI32Max, edSint},
        {17, "Moving threshold (LL)", 4, dsEEP, 0, kI32Max, edUint},
        {21, "Temperature Limit", 1, dsEEP, 0, 100, edUint, nullptr, 1.0, "%f.0ºC"},
        {22, "MAX Voltage Limit (L)", 2, dsEEP, 0, 400, edUint, nullptr, 0.1, "%.1fV"},
        {24, "MIN Voltage Limit (L)", 2, dsEEP, 0, 400, edUint, nullptr, 0.1, "%.1fV"},
        {26, "Acceleration Limit (LL)", 4, dsEEP, 0, kI32Max, edUint},
        {30, "Torque limit (L)", 2, dsEEP, 0, 32767, edUint},
        {32, "Velocity Limit (LL)", 4, dsEEP, 0, kI32Max, edUint},
        {36, "Max Position Limit (LL)", 4, dsEEP, kI32Min, kI32Max, edSint, nullptr, 1.0, "%.3fº"},
        {40, "Min Position Limit (LL)", 4, dsEEP, kI32Min, kI32Max, edSint, nullptr, 1.0, "%.3fº"},
        {44, "External Port Mode 1", 1, dsEEP, 0, 3, edList, ext},
        {45, "External Port Mode 2", 1, dsEEP, 0, 3, edList, ext},
        {46, "External Port Mode 3", 1, dsEEP, 0, 3, edList, ext},
        {47, "External Port Mode 4", 1, dsEEP, 0, 3, edList, ext},
        {48, "Shutdown", 1, dsEEP, 0, 255, edHex},
        {562, "Torque Enable", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {563, "LED RED", 1, dsRAM, 0, 255, edUint},
        {564, "LED GREEN", 1, dsRAM, 0, 255, edUint},
        {565, "LED BLUE", 1, dsRAM, 0, 255, edUint},
        {586, "Velocity I Gain (L)", 2, dsRAM, 0, 32767, edUint},
        {588, "Velocity P Gain (L)", 2, dsRAM, 0, 32767, edUint},
        {594, "Position P Gain (L)", 2, dsRAM, 0, 32767, edUint},
        {596, "Goal Position (LL)", 4, dsRAM, -251000, 251000, edSint, nullptr, 1.0, "%.3fº"},
        {600, "Goal Velocity (LL)", 4, dsRAM, kI32Min, kI32Max, edSint},
        {604, "Goal Torque (L)", 2, dsRAM, -32768, 32767, edSint},
        {606, "Goal Acceleration (LL)", 4, dsRAM, kI32Min, kI32Max, edSint},
        {610, "Moving", 1, dsROM, 0, 1, edList, &OnOffList()},
        {611, "Present Position (LL)", 4, dsROM, -251000, 251000, edSint, nullptr, 1.0, "%.3fº"},
        {615, "Present Velocity (LL)", 4, dsROM, kI32Min, kI32Max, edSint},
        {621, "Present Current (L)", 2, dsROM, -32768, 32767, edSint},
        {623, "Present Input Voltage (L)", 2, dsROM, 0, 65535, edUint, nullptr, 0.1, "%.1fV"},
        {625, "Present Temperature", 1, dsROM, 0, 255, edSint, nullptr, 1.0, "%.0fºC"},
        {626, "External Port Data 1 (L)", 2, dsRAM, 0, 32767, edUint},
        {628, "External Port Data 2 (L)", 2, dsRAM, 0, 32767, edUint},
        {630, "External Port Data 3 (L)", 2, dsRAM, 0, 32767, edUint},
        {632, "External Port Data 4 (L)", 2, dsRAM, 0, 32767, edUint},
        {890, "Registed Instruction", 1, dsROM, 0, 1, edList, &OnOffList()},
        {891, "Status Return Level", 1, dsEEP, 0, 2, edList, &StatusReturnList()},
        {892, "Hardware error status (L)", 2, dsROM, 0, 65535, edHex},
    });

    EXPECT_EQ(Row(t, 16).Caption, "Homing offse (HH)");
    // The voltage limits repeat their conversion on the second row; other values leave it empty.
    for (int a : {23, 25}) {
        EXPECT_EQ(Row(t, a).EUDispFormat, "%.1fV");
        EXPECT_DOUBLE_EQ(Row(t, a).EUConvGain, 0.1);
    }
    // These are later rows of the positions at 36, 596 and 611 and of the input voltage at 623,
    // whose conversion sits on the first row only.
    for (int a : {37, 38, 39, 597, 612, 624}) EXPECT_TRUE(Row(t, a).EUDispFormat.empty()) << a;
}

// ExpectLines proves only that unlisted rows are hidden. This test pins what those hidden rows
// contain.
TEST(Protocol2Tables, PROHiddenIndirectBlocks) {
    const auto& t = MemMapPRO();
    struct Hidden {
        int addr;
        const char* caption;
        // 2 marks the first row of a pair. The (H) rows are given as 1 because they are second
        // rows, not because they are one-byte values.
        int width;
        TItemsDest store;
        std::int64_t max;
    };
    // Numbering starts at 1: an address entry n begins at 49 + 2 * (n - 1), so 256 is at 559, and
    // a data entry n is at 633 + n, so 256 is at 889.
    const Hidden cases[] = {
        {49, "Indirect Address 1 (L)", 2, dsEEP, 65535},   {50, "Indirect Address 1 (H)", 1, dsEEP, 65535},
        {51, "Indirect Address 2 (L)", 2, dsEEP, 65535},   {559, "Indirect Address 256 (L)", 2, dsEEP, 65535},
        {560, "Indirect Address 256 (H)", 1, dsEEP, 65535}, {561, "(Reserved)", 1, dsROM, 255},
        {634, "Indirect Data 1", 1, dsRAM, 255},           {635, "Indirect Data 2", 1, dsRAM, 255},
        {889, "Indirect Data 256", 1, dsRAM, 255},
    };
    for (const auto& c : cases) {
        const auto& r = Row(t, c.addr);
        SCOPED_TRACE(c.addr);
        EXPECT_TRUE(r.nonsense);
        EXPECT_EQ(r.Caption, c.caption);
        EXPECT_EQ(r.MargeNext, c.width == 2 ? 1 : 0);
        EXPECT_EQ(r.ItemsDest, c.store);
        EXPECT_EQ(r.MinValue, 0);
        EXPECT_EQ(r.MaxValue, c.max);
        EXPECT_EQ(r.EditType, edHex);
    }
    // The whole address block is 256 two-byte values, the data block 256 bytes.
    for (int a = 49; a <= 560; a += 2) EXPECT_EQ(Row(t, a).MargeNext, 1) << a;
    for (int a = 634; a <= 889; ++a) EXPECT_EQ(Row(t, a).ItemsDest, dsRAM) << a;
}

TEST(Protocol2Tables, PROValuesAndConversions) {
    const auto& t = MemMapPRO();
    const auto& baud = Row(t, 8);
    // The list has nine entries while the row's range ends at 5, so entries 6 to 8 exist but
    // cannot be kept as a value.
    EXPECT_EQ(BaudListPRO().size(), 9U);
    const auto chosen = CheckCellValue(baud, 7);  // "4500000bps" is beyond the range
    // Beyond the range the value is clamped to the nearest limit, unlike the XL-320 rate, where a
    // code in range but outside the set drops to 0.
    EXPECT_EQ(chosen.value, 5);
    EXPECT_EQ(chosen.beeps, 1);
    EXPECT_EQ(BaudListPRO().item(5).value_or(""), "3000000bps");

    EXPECT_EQ(text(t, 21, 80), "80.00.0ºC");
    EXPECT_EQ(text(t, 623, 240), "24.0V");
    EXPECT_EQ(text(t, 22, 240), "24.0V");
    // -5 lies outside the row's range of 0 to 255 and is still formatted: limits are applied by
    // CheckCellValue, not by EngineeringText.
    EXPECT_EQ(text(t, 625, -5), "-5ºC");
    EXPECT_EQ(text(t, 9, 250), "500us");
    // Stored position rows, before a model's scale applies.
    EXPECT_EQ(text(t, 596, -1000), "-1000.000º");
    EXPECT_EQ(CheckCellValue(Row(t, 596), 300000).value, 251000);

    // With the scale of the H54-200-S500-R the goal position reads degrees.
    const WorkingTable w = SelectControlTable(3, 54024, false);
    const auto& goal = w.rows.at(596);
    EXPECT_EQ(EngineeringText(goal, 250950).value_or(""), "180.000º");
    // -250950 / 2 is exactly -125475, half of the raw value for 180 degrees with the sign
    // reversed, so no rounding is involved.
    EXPECT_EQ(EngineeringText(goal, -250950 / 2).value_or(""), "-90.000º");
    const auto clamped = CheckCellValue(goal, 300000);
    // The model's scale also replaces the limit: the same entry of 300000 stopped at 251000 in the
    // stored table above.
    EXPECT_EQ(clamped.value, 250950);
    EXPECT_EQ(clamped.beeps, 1);
}

TEST(Protocol2Tables, NAVCUBE2IsTheFallbackIdentityPlusTheNavcubeMovedUp) {
    const auto& t = MemMapNAVCUBE2();
    EXPECT_EQ(t.Name, "MemMapNAVCUBE2");
    // Nine fallback rows plus the 53 NAVCUBE rows from 5 to 57 make 62.
    ASSERT_EQ(t.size(), 62);
    EXPECT_EQ(VisibleRows(t), 62);
    const auto& fallback = MemMapDefaultPRO();
    const auto& nav = MemMapNAVCUBE();
    ASSERT_EQ(nav.size(), 58);
    // Compares the content of two rows, with DataList by pointer. It does not look at realrow,
    // ArraySize or MargeCaption, which ExpectInvariants holds at zero or empty on first rows.
    auto same = [](const TMemMapInfo& a, const TMemMapInfo& b) {
        return a.Caption == b.Caption && a.nonsense == b.nonsense && a.MargeNext == b.MargeNext &&
               a.ItemsDest == b.ItemsDest && a.MinValue == b.MinValue && a.MaxValue == b.MaxValue &&
               a.SetConcrete == b.SetConcrete && a.EditType == b.EditType && a.DataList == b.DataList &&
               a.EUConvOffset == b.EUConvOffset && a.EUConvGain == b.EUConvGain && a.EUDispFormat == b.EUDispFormat;
    };
    for (std::size_t a = 0; a < 9; ++a) EXPECT_TRUE(same(t.Rows[a], fallback.Rows[a])) << a;
    // Everything moves up by four: address 9 takes NAVCUBE row 5, and address 61 takes row 57, its
    // last. NAVCUBE rows 0 to 4 are not used, as the fallback identity stands in their place.
    for (std::size_t a = 9; a < 62; ++a) EXPECT_TRUE(same(t.Rows[a], nav.Rows[a - 4])) << a;

    // The comparison above would still pass if both tables changed together, so these literal
    // captions fix the layout independently.
    const std::pair<int, const char*> anchors[] = {
        {9, "WriteNVM"},     {10, "LED"},     {11, "Output mode"},    {12, "Magnet Rate"},
        {16, "Accel Range"}, {17, "(Reserved)"}, {18, "RAMVersion"}, {19, "RAMVersion"},
        {20, "QX (LL)"},     {32, "QW (LL)"}, {36, "Q Timestamp (L)"}, {38, "MX (L)"},
        {46, "AX (L)"},      {54, "GX (L)"},  {60, "G Timestamp (L)"}, {61, "G Timestamp (H)"},
    };
    for (const auto& [addr, caption] : anchors) EXPECT_EQ(Row(t, addr).Caption, caption) << addr;
    EXPECT_EQ(Row(t, 20).EditType, edFloat32);
    EXPECT_EQ(Row(t, 20).width(), 4);
    EXPECT_EQ(Row(t, 8).DataList, &BaudListPRO());
    // 2048 raw steps make 1 G, so -2048 gives exactly -1.
    EXPECT_EQ(text(t, 46, -2048), "-1.0000G");
    // The largest 16-bit value stays just under 1000: one step is about 0.0305 deg/s.
    EXPECT_EQ(text(t, 54, 32767), "999.97deg/s");
}

TEST(Protocol2Tables, THERMCAM) {
    const auto& t = MemMapTHERMCAM();
    EXPECT_EQ(t.Name, "MemMapTHERMCAM");
    // 24 bytes come before the data, and 4800 values of two bytes follow: 24 + 9600 = 9624.
    ASSERT_EQ(t.size(), 9624);
    // No row is hidden in this table, so even the reserved byte at 15 needs a line below.
    EXPECT_EQ(VisibleRows(t), 9624);
    std::vector<Line> lines = {
        {0, "Model Number (L)", 2, dsROM, 0, 65535, edHex},
        {2, "Model Information (LL)", 4, dsROM, 0, kU32Max, edHex},
        {6, "Version of Firmware", 1, dsROM, 0, 255, edHex},
        {7, "ID", 1, dsEEP, 0, 252, edUint},
        {8, "Baudrate", 1, dsEEP, 0, 5, edList, &BaudListPRO()},
        {9, "WriteNVM", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {10, "LED", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {11, "AGC", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {12, "FFCN", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {13, "SYNC", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {14, "ONE SHOT", 1, dsRAM, 0, 1, edList, &OnOffList()},
        {15, "(Reserved)", 1, dsROM, 0, 255, edHex},
        {16, "Uptime (LL)", 4, dsROM, 0, kU32Max, edUint},
        {20, "AUX Temp (L)", 2, dsROM, -32768, 32767, edSint},
        {22, "FPA Temp (L)", 2, dsROM, -32768, 32767, edSint},
    };
    // The last pass, k = 4799, lands on 24 + 9598 = 9622, whose second byte is the end of the
    // table.
    for (int k = 0; k < 4800; ++k) lines.push_back({24 + 2 * k, "Data (L)", 2, dsROM, -32768, 32767, edSint});
    ExpectLines(t, lines);
    EXPECT_EQ(Row(t, 25).Caption, "Data (H)");
    EXPECT_EQ(Row(t, 9622).Caption, "Data (L)");
    EXPECT_EQ(Row(t, 9623).Caption, "Data (H)");
}

// The order of the add calls is the subject here: a later line removes each earlier value it
// touches as a whole, not just the shared bytes.
TEST(Protocol2Tables, RestatedLineReplacesEveryValueItOverlaps) {
    TableBuilder b("overlap", 8);
    b.add(0, 4, "A (LL)", dsROM, 0, 1, edUint);
    b.add(4, 4, "B (LL)", dsROM, 0, 1, edUint);
    b.add(3, 2, "C (L)", dsRAM, 0, 1, edUint);  // reaches into both: A's last byte, B's first
    // C took 3 and 4, which leaves 0 to 2 and 5 to 7 without their old values A and B. The lines
    // from here on fill those gaps exactly and leave C untouched.
    b.add(0, 2, "D (L)", dsROM, 0, 1, edUint);
    b.add(2, 1, "E", dsROM, 0, 1, edUint);
    b.add(5, 1, "F", dsROM, 0, 1, edUint);
    b.add(6, 2, "G (L)", dsROM, 0, 1, edUint);
    const auto rows = b.build();
    // One caption per row, in address order. The (H) entries were never passed to add: the builder
    // derives them from the (L) captions.
    const char* captions[] = {"D (L)", "D (H)", "E", "C (L)", "C (H)", "F", "G (L)", "G (H)"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Caption, captions[i]) << i;
    // Address 3 was A's last byte with store dsROM, so dsRAM shows that C replaced the whole row
    // and not only its caption.
    EXPECT_EQ(rows[3].ItemsDest, dsRAM);
}
