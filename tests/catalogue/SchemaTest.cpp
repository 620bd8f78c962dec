/*
 * Pins the catalogue's basic building blocks with literal values: model lookups and choice lists,
 * generated baud lists, the check of an edited cell, number formatting and the table builder. The
 * tests share no state and can run in any order. Cell checks and formatting run through arrays of
 * cases, each loop naming the failing input or format. The counts are exact, so adding a model or
 * an edit list means changing them here too.
 */
#include "catalogue/ControlTables.h"
#include "catalogue/EditLists.h"
#include "catalogue/EngineeringValue.h"
#include "catalogue/ModelTable.h"
#include "catalogue/ValueCheck.h"

#include <gtest/gtest.h>

using namespace korven;

TEST(ModelTable, NamesAndChoiceLists) {
    EXPECT_EQ(DXModelTable().size(), 38U);
    EXPECT_EQ(LookupModelName(0), "Unknown");
    // 16433 is a servo module that has a control table but no row in the model table, so it gets
    // no name of its own.
    EXPECT_EQ(LookupModelName(16433), "Unknown");
    EXPECT_EQ(LookupModelName(12), "AX-12");
    EXPECT_EQ(LookupModelName(20533), "NAVCUBE2");
    EXPECT_EQ(FillModelChoiceList(2), std::vector<std::string>{"XL-320"});
    const auto pro = FillModelChoiceList(3);
    // ASSERT, not EXPECT: the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(pro.size(), 14U + 54U);  // the model table's rows, then the servo models of catalogue/servo
    EXPECT_EQ(pro.front(), "H54-100-S500-R");
    EXPECT_EQ(pro[12], "THERMCAM");
    EXPECT_EQ(pro[13], "NAVCUBE2");
    EXPECT_EQ(FillModelChoiceList(1).size(), 22U);  // rows 1..22, never "Unknown"
    EXPECT_EQ(FindModelByName("MX-106"), 320);
    EXPECT_EQ(FindModelByName("nope"), -1);
}

TEST(EditLists, GeneratedBaudLists) {
    // Entry i is 2000000 / (i + 1), rounded to the nearest integer: code 34 gives 2000000 / 35 =
    // 57142.86, shown as 57143bps.
    const auto& p1 = BaudListP1();
    ASSERT_EQ(p1.size(), 255U);
    EXPECT_EQ(p1.items[0], "2000000bps");
    EXPECT_EQ(p1.items[2], "666667bps");
    EXPECT_EQ(p1.items[34], "57143bps");
    EXPECT_EQ(p1.items[207], "9615bps");
    EXPECT_EQ(p1.items[254], "7843bps");
    EXPECT_FALSE(p1.item(255).has_value());
    const auto& mx = BaudListMX();
    ASSERT_EQ(mx.size(), 255U);
    // Code 249 still follows the divisor rule (2000000 / 250 = 8000); from 250 on the MX list has
    // rates of its own.
    EXPECT_EQ(mx.items[249], p1.items[249]);
    EXPECT_EQ(mx.items[250], "2250000bps");
    EXPECT_EQ(mx.items[254], "4000000bps");
    EXPECT_EQ(AllEditLists().size(), 25U);
    EXPECT_EQ(PinConfigList().items[20], "UFUNC");
}

namespace {
// With the default empty set only the two bounds restrict the value.
TMemMapInfo rowWith(std::int64_t lo, std::int64_t hi, TSetConcrete set = {}) {
    TMemMapInfo r;
    r.MinValue = lo;
    r.MaxValue = hi;
    r.SetConcrete = set;
    return r;
}
}  // namespace

TEST(CheckCellValue, Cases) {
    struct Case {
        TMemMapInfo row;
        std::int64_t in, out;
        int beeps;
    };
    // Two inclusive ranges, 0..249 and 252 alone: 251 lies within the row's bounds 0..254 and
    // still falls back to 0.
    const TSetConcrete mxBaud{{0, 249}, {252, 252}};
    const Case cases[] = {
        {rowWith(50, 250), 20, 50, 1},
        {rowWith(50, 250), 300, 250, 1},
        {rowWith(50, 250), 100, 100, 0},
        {rowWith(250, 50), 20, 50, 1},    // bounds stored the other way round
        {rowWith(250, 50), 300, 250, 1},
        {rowWith(250, 50), 120, 120, 0},
        {rowWith(0, 254, mxBaud), 251, 0, 1},
        {rowWith(0, 254, mxBaud), 252, 252, 0},
        {rowWith(1, 2, TSetConcrete{{1, 2}}), 0, 1, 1},
        {rowWith(0, 254, TSetConcrete{{0, 3}}), 4, 0, 1},
        {rowWith(0, 5), 7, 5, 1},
        {rowWith(0, 4294967295LL, TSetConcrete{{0, 3}}), 4294967296LL + 2, 0, 2},  // clamped, then outside the set
    };
    for (const auto& c : cases) {
        int calls = 0;
        // The callback must run once per correction, in step with the returned count; the last
        // case needs two.
        const auto r = CheckCellValue(c.row, c.in, [&] { ++calls; });
        EXPECT_EQ(r.value, c.out) << c.in;
        EXPECT_EQ(r.beeps, c.beeps) << c.in;
        EXPECT_EQ(calls, c.beeps) << c.in;
    }
}

TEST(EngineeringValue, FormatLanguage) {
    struct Case {
        const char* fmt;
        double v;
        const char* text;  // nullptr: no text
    };
    // A bare %f prints two decimals, so "%f.0ºC" turns 80 into "80.00" followed by the literal
    // ".0ºC". Text without a conversion passes unchanged, while %d, a second conversion or a lone
    // % yields no text.
    const Case cases[] = {
        {"%.2fº", 512 * 300.0 / 1023, "150.15º"},
        {"%fºC", 40, "40.00ºC"},
        {"%.fus", 500, "500us"},
        {"%.1f%%", 58.651, "58.7%"},
        {"%f.0ºC", 80, "80.00.0ºC"},
        {"%.0fmA", 1000, "1000mA"},
        {"%.3fms", 3.2, "3.200ms"},
        {"%.1fdeg/sec²", 8.583, "8.6deg/sec²"},
        {"plain", 1, "plain"},
        {"%d", 1, nullptr},
        {"%f %f", 1, nullptr},
        {"50%", 1, nullptr},
    };
    for (const auto& c : cases) {
        const auto t = FormatEngineering(c.fmt, c.v);
        if (c.text == nullptr)
            EXPECT_FALSE(t.has_value()) << c.fmt;
        else
            EXPECT_EQ(t.value_or("<none>"), c.text) << c.fmt;
    }
}

TEST(ControlTables, DefaultTable) {
    const auto& t = MemMapDefault();
    ASSERT_EQ(t.size(), 5);
    EXPECT_EQ(t.Rows[0].Caption, "Model Number (L)");
    EXPECT_EQ(t.Rows[1].Caption, "Model Number (H)");
    // MargeNext counts the following bytes that belong to the same item: 1 on the low byte, 0 on
    // the last.
    EXPECT_EQ(t.Rows[0].MargeNext, 1);
    EXPECT_EQ(t.Rows[1].MargeNext, 0);
    // Compares addresses, so BaudListP1() has to return the same object on each call.
    EXPECT_EQ(t.Rows[4].DataList, &BaudListP1());
}

TEST(TableBuilder, RejectsGapsOverlapsAndBadCaptions) {
    TableBuilder gap("gap", 3);
    // Byte 1 of the three is left out. The add calls stand outside EXPECT_THROW, so the error has
    // to come from build().
    gap.add(0, 1, "A", dsROM, 0, 1, edUint);
    gap.add(2, 1, "B", dsROM, 0, 1, edUint);
    EXPECT_THROW(gap.build(), std::logic_error);
    TableBuilder bad("bad", 2);
    bad.add(0, 2, "No suffix", dsROM, 0, 1, edUint);
    EXPECT_THROW(bad.build(), std::logic_error);
    // The suffix follows the byte's index, and a caption written without a space before it stays
    // that way.
    EXPECT_EQ(SuffixCaptions("Goal Torque(L)", 2)[1], "Goal Torque(H)");
    EXPECT_EQ(SuffixCaptions("Homing offse (LL)", 4)[3], "Homing offse (HH)");
}
