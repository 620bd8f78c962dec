/*
 * Builds memory map rows by hand and compares the text ItemTip makes of them, whole for short rows
 * and by search for a long list. The row helper sets only destination, edit type and limits; a
 * test adds gain, display format, allowed values or a value list where it needs one, so a tip line
 * that rests on one of these is expected only there.
 */
#include "catalogue/EditLists.h"
#include "grid/rules/ItemTip.h"

#include <gtest/gtest.h>

using namespace korven;

namespace {

TMemMapInfo row(TItemsDest d, TEditStype t, std::int64_t lo, std::int64_t hi) {
    TMemMapInfo r;
    r.ItemsDest = d;
    r.EditType = t;
    r.MinValue = lo;
    r.MaxValue = hi;
    return r;
}

}  // namespace

// Range in raw and engineering units, the unit, the storage class, the allowed values and the value list.
TEST(ItemTip, TellsRangeUnitStorageAndValues) {
    TMemMapInfo speed = row(dsEEP, edUint, 0, 1023);
    // Gain times raw limit gives the second range: 1023 * 0.114 = 116.622, shown as 116.62rpm by
    // the two-decimal format.
    speed.EUConvGain = 0.114;
    speed.EUDispFormat = "%.2frpm";
    TMemMapInfo offset = row(dsRAM, edSint, -1024, 1024);
    offset.EUConvGain = 0.088;
    offset.EUDispFormat = "%.1f%%";
    TMemMapInfo rate = row(dsEEP, edUint, 0, 254);
    rate.SetConcrete = TSetConcrete{{0, 3}, {7, 7}, {34, 34}};
    TMemMapInfo status = row(dsRAM, edList, 0, 2);
    status.DataList = &StatusReturnList();
    const struct {
        TMemMapInfo r;
        std::string tip;
    } cases[] = {
        {speed, "Range: 0 to 1023, 0.00rpm to 116.62rpm\nUnit: rpm\nStorage: EEPROM (kept at power-off)"},
        {offset, "Range: -1024 to 1024, -90.1% to 90.1%\nUnit: %\nStorage: RAM (lost at power-off)"},
        {row(dsROM, edHex, 0, 65535), "Range: 0 to 65535\nStorage: read-only"},
        {rate, "Range: 0 to 254\nStorage: EEPROM (kept at power-off)\nAllowed: 0-3, 7, 34"},
        {status, "Range: 0 to 2\nStorage: RAM (lost at power-off)\nValues:\n0 (" + StatusReturnList().items[0] + ")\n1 (" +
                     StatusReturnList().items[1] + ")\n2 (" + StatusReturnList().items[2] + ")"},
    };
    for (const auto& c : cases) EXPECT_EQ(ItemTip(c.r), c.tip);
}

// A long list is cut after its first sixteen entries.
TEST(ItemTip, LongListsAreCut) {
    TMemMapInfo baud = row(dsEEP, edList, 0, 254);
    baud.DataList = &BaudListP1();
    ASSERT_GT(BaudListP1().size(), 16u);
    const std::string tip = ItemTip(baud);
    // Counting starts at 0, so entry 15 is the sixteenth, and the dots must follow it directly.
    EXPECT_NE(tip.find("\n15 (" + BaudListP1().items[15] + ")\n..."), std::string::npos) << tip;
    EXPECT_EQ(tip.find("\n16 ("), std::string::npos) << tip;
}
