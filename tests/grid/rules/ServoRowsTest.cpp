// A servo model's rows as the grid shows and edits them: signed values, units, drop-downs with only the named
// values, bit fields in words, and limits taken from the device's current values.
#include "catalogue/selection/Selection.h"
#include "catalogue/servo/ServoFacts.h"
#include "catalogue/servo/ServoRows.h"
#include "catalogue/servo/ServoTables.h"
#include "grid/rules/EditRules.h"
#include "grid/rules/ValueText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korven::grid::test {
namespace {

// An XM430-W350 image at its factory values, then the given items set.
struct Xm430 {
    const ServoModel& model = *FindServoModel(1020);
    TDXAXRXMemoryMap image{};
    WorkingTable table = SelectControlTable(3, 1020, false);
    TFactoryDefault fd{};

    Xm430() {
        for (const auto& item : model.items)
            if (item.initial) set(item.address, *item.initial);
    }
    void set(int address, std::int64_t v) {
        const ServoItem* item = model.item(address);
        for (int k = 0; k < item->size; ++k)
            image[static_cast<std::size_t>(address + k)] =
                static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
    }
    std::string text(int address) {
        const auto& row = table.rows[static_cast<std::size_t>(address)];
        return ValueText(row, std::span<const std::uint8_t>(&image.bytes[static_cast<std::size_t>(address)],
                                                            static_cast<std::size_t>(row.width())));
    }
    void follow() { FollowDevice(3, table, image, 0, model.tableSize(), fd); }
    const TMemMapInfo& row(int address) { return table.rows[static_cast<std::size_t>(address)]; }
};

TEST(ServoRows, TextsOfSignedUnitListAndBitFieldRows) {
    Xm430 d;
    d.set(132, -4096);                          // Present Position
    d.set(126, -100);                           // Present Current
    d.set(70, 0x24);                            // Hardware Error Status
    d.set(123, 0x21);                           // Moving Status
    d.set(12, 255);                             // Secondary ID
    EXPECT_EQ(d.text(132), "-4096 (-4096 pulse)");
    EXPECT_EQ(d.text(126), "-100 (-269.0 mA)");
    EXPECT_EQ(d.text(11), "3 (position control (single turn; factory setting))");
    EXPECT_EQ(d.text(70), "0x24 (overheating; overload)");
    EXPECT_EQ(d.text(123), "0x21 (in position; profile type: triangular)");
    EXPECT_EQ(d.text(10), "0x00 (none set)");
    EXPECT_EQ(d.text(12), "255 (secondary ID disabled (factory setting))");
    EXPECT_EQ(d.text(144), "0 (0.0 V)");

    // The Operating Mode drop-down offers only the modes the list names.
    const EditorSpec e = EditorFor(d.row(11), 1);
    EXPECT_EQ(e.kind, EditorKind::List);
    std::vector<std::string> values;
    for (const auto& s : e.listEntries) values.push_back(s.substr(0, s.find(' ')));
    EXPECT_EQ(values, (std::vector<std::string>{"0", "1", "3", "4", "5", "16"}));
    // A value the list does not name is refused (the Part's set rule: it becomes 0 with a beep).
    const auto w = PrepareWrite(d.row(11), 1, "2 (x)");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->beeps, 1);
}

TEST(ServoRows, BoundItemsTakeTheirLimitsFromTheDevice) {
    Xm430 d;
    d.set(36, 500);   // PWM Limit
    d.set(48, 3000);  // Max Position Limit
    d.set(52, 1000);  // Min Position Limit
    d.follow();
    EXPECT_EQ(d.row(100).MinValue, -500);  // Goal PWM
    EXPECT_EQ(d.row(100).MaxValue, 500);
    EXPECT_EQ(d.row(116).MinValue, 1000);  // Goal Position in position mode
    EXPECT_EQ(d.row(116).MaxValue, 3000);
    const auto w = PrepareWrite(d.row(116), 4, "3500");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->value, 3000);
    EXPECT_EQ(w->beeps, 1);

    // Extended position mode: the multi-turn range.
    d.set(11, 4);
    d.follow();
    EXPECT_EQ(d.row(116).MinValue, -1048575);
    EXPECT_EQ(d.row(116).MaxValue, 1048575);

    // Time-based profile: Profile Velocity in ms up to 32737.
    d.set(10, 0x04);
    d.set(112, 500);
    const DeviceFollowUp f = FollowDevice(3, d.table, d.image, 0, d.model.tableSize(), d.fd);
    EXPECT_EQ(d.row(112).MaxValue, 32737);
    EXPECT_EQ(d.text(112), "500 (500 ms)");
    EXPECT_NE(std::find(f.unitChangedAddresses.begin(), f.unitChangedAddresses.end(), 112),
              f.unitChangedAddresses.end());
    d.set(10, 0);
    d.follow();
    EXPECT_EQ(d.text(112), "500 (114.5 rev/min)");
}

TEST(ServoRows, PSeriesProfileBoundByItsLimits) {
    const ServoModel& p = *FindServoModel(2010);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(p.tableSize()));
    auto set = [&](int a, std::int64_t v) {
        for (int k = 0; k < p.item(a)->size; ++k)
            image[static_cast<std::size_t>(a + k)] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
    };
    set(44, 1000);  // Velocity Limit
    EXPECT_EQ(ServoCurrentLimits(p, *p.item(560), image), (std::pair<std::int64_t, std::int64_t>{0, 1000}));
    EXPECT_EQ(ServoCurrentLimits(p, *p.item(552), image), (std::pair<std::int64_t, std::int64_t>{-1000, 1000}));
}

}  // namespace
}  // namespace korven::grid::test
