// Items named the way users name them: the grid's caption, or the caption without its byte suffix, in any
// case; a name that fits nothing or several items says which captions are near or which items share it.

#include "catalogue/ItemCaption.h"

#include <gtest/gtest.h>

using namespace korven;

TEST(ItemCaption, TheByteSuffixIsDroppedOnlyWhereItIsOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"Present Position (L)", "Present Position"}, {"Present Position (HH)", "Present Position"},
        {"Goal Position (LH)", "Goal Position"},      {"Secondary(Shadow) ID", "Secondary(Shadow) ID"},
        {"ID", "ID"},                                 {" (L)", " (L)"},
        {"ADV 0(L)", "ADV 0"},  // IOBOX2 and MDRV write the suffix without the space
    };
    for (const auto& [caption, bare] : cases) EXPECT_EQ(BareCaption(caption), bare) << caption;
}

TEST(ItemCaption, NamesWithAndWithoutTheSuffixInAnyCaseOnEveryLayout) {
    const WorkingTable ax12 = SelectControlTable(1, 12, false);
    const WorkingTable xm430 = SelectControlTable(3, 1020, false);   // 4-byte items: (LL) .. (HH)
    const WorkingTable h54 = SelectControlTable(3, 54024, false);    // the PRO table
    const WorkingTable xl320 = SelectControlTable(2, 350, false);
    const struct {
        const WorkingTable& table;
        const char* name;
        int address;
    } cases[] = {
        {ax12, "Present Position", 36},    {ax12, "present position", 36},  {ax12, "PRESENT POSITION (L)", 36},
        {ax12, "  Goal Position ", 30},    {ax12, "ID", 3},                 {ax12, "Moving Speed (l)", 32},
        {xm430, "Present Position", 132}, {xm430, "present position (ll)", 132}, {xm430, "Baud Rate", 8},
        {xl320, "Goal Position", 30},      {h54, "Present Position", 611},
    };
    for (const auto& c : cases) {
        const ItemCaptionMatch m = FindItemByCaption(c.table, c.name);
        EXPECT_EQ(m.address, c.address) << c.name << ": " << m.error;
        EXPECT_TRUE(m.error.empty()) << c.name;
    }
}

TEST(ItemCaption, NoMatchNamesTheNearCaptionsAndSeveralMatchesNameTheItems) {
    const WorkingTable ax12 = SelectControlTable(1, 12, false);
    const struct {
        const WorkingTable& table;
        const char* name;
        const char* error;
    } cases[] = {
        {ax12, "Present Positon",
         "no item is called \"Present Positon\"; near: \"Present Position (L)\" at 36"},
        {ax12, "position",
         "no item is called \"position\"; near: \"Goal Position (L)\" at 30, \"Present Position (L)\" at 36"},
        {ax12, "Present Position (H)",  // the second byte of the item, not an item
         "no item is called \"Present Position (H)\"; near: \"Present Position (L)\" at 36"},
        {ax12, "Flux Capacitor", "no item is called \"Flux Capacitor\""},
        {ax12, "", "no item is called \"\""},
        // SONAR3 keeps its cycle twice: once in EEPROM, once in RAM.
        {SelectControlTable(1, 16388, false), "cycle",
         "\"cycle\" names several items (\"Cycle (L)\" at 8, \"Cycle (L)\" at 28); give the address"},
    };
    for (const auto& c : cases) {
        const ItemCaptionMatch m = FindItemByCaption(c.table, c.name);
        EXPECT_EQ(m.address, -1) << c.name;
        EXPECT_EQ(m.error, c.error) << c.name;
    }
    // The items that share a name are given, so that a caller with a rule of its own can choose.
    EXPECT_EQ(FindItemByCaption(SelectControlTable(1, 16388, false), "Number of pulse").several, (std::vector<int>{7, 27}));
}
