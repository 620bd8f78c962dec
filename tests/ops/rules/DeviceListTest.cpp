#include "ops/rules/DeviceList.h"

#include <gtest/gtest.h>

using namespace korven;

namespace {
// The model is stored low byte first. Generation 3 keeps ID and rate code at addresses 7 and 8,
// the others at 3 and 4.
TDXAXRXMemoryMap image(std::uint16_t model, std::uint8_t id, std::uint8_t baud, int gen = 1) {
    TDXAXRXMemoryMap m;
    m[0] = static_cast<std::uint8_t>(model & 0xFF);
    m[1] = static_cast<std::uint8_t>(model >> 8);
    m[gen == 3 ? 7 : 3] = id;
    m[gen == 3 ? 8 : 4] = baud;
    return m;
}
}  // namespace

TEST(DeviceList, RateTexts) {
    EXPECT_EQ(DeviceListRateText(1, image(12, 1, 1)), "1000000");
    // 2000000 / 256 = 7812.5, shown rounded up.
    EXPECT_EQ(DeviceListRateText(1, image(12, 1, 255)), "7813");
    // The MX-28 has its own high codes: 254 gives 4000000, while 255 has no rate and leaves the
    // text empty.
    EXPECT_EQ(DeviceListRateText(1, image(29, 1, 255)), "");
    EXPECT_EQ(DeviceListRateText(1, image(29, 1, 254)), "4000000");
    EXPECT_EQ(DeviceListRateText(2, image(350, 1, 3)), "1000000");
    EXPECT_EQ(DeviceListRateText(2, image(350, 1, 4)), "");
    EXPECT_EQ(DeviceListRateText(3, image(53768, 1, 7, 3)), "4500000");
    EXPECT_EQ(DeviceListRateText(3, image(53768, 1, 9, 3)), "");
    EXPECT_EQ(DeviceListRowFromImage(3, image(20531, 200, 3, 3)), (DeviceListRow{"200", "THERMCAM", "1000000"}));
    EXPECT_EQ(DeviceListRowFromImage(1, image(16433, 5, 4)), (DeviceListRow{"5", "Unknown", "400000"}));
    // The rate shown is the 57143 passed in, not the one register value 0 would give.
    EXPECT_EQ(ScanListRow(7, image(9999, 7, 0), 57143), (DeviceListRow{"7", "Unknown", "57143"}));
}

// A row goes before the first one whose rate is no higher and whose ID is no lower, or to the end
// if there is none. A result of -1 means the same row is already listed.
TEST(DeviceList, InsertionOrder) {
    std::vector<DeviceListRow> rows;
    auto reg = [&](DeviceListRow r) {
        const int at = DeviceListInsertPosition(rows, r);
        if (at >= 0) rows.insert(rows.begin() + at, r);
        return at;
    };
    EXPECT_EQ(reg({"5", "AX-12", "1000000"}), 0);
    EXPECT_EQ(reg({"5", "AX-12", "1000000"}), -1);  // read twice, listed once
    EXPECT_EQ(reg({"3", "AX-12", "1000000"}), 0);   // same rate, lower ID: above
    EXPECT_EQ(reg({"9", "RX-28", "57143"}), 2);     // lower rate, higher ID: appended
    EXPECT_EQ(reg({"1", "MX-28", "3000000"}), 0);   // every row has rate <= 3000000 and ID >= 1: first
    EXPECT_EQ(reg({"200", "IOBOX2", "9600"}), 4);   // no row with rate <= 9600: appended
    EXPECT_EQ(rows.size(), 5U);
}

// A device that moved takes its row along: no stale row stays behind, none is doubled where it arrives,
// and the other rows stay.
TEST(DeviceList, RowsFollowTheirDevice) {
    const std::vector<DeviceListRow> rows{{"1", "AX-12", "1000000"}, {"2", "AX-18", "1000000"}, {"3", "MX-28", "57143"}};
    auto follow = [&](std::vector<DeviceListRow> from, int id, std::uint32_t rate, int toId, std::uint32_t toRate) {
        return DeviceListFollow(std::move(from), id, rate, toId, toRate);
    };
    DeviceListMove m = follow(rows, 1, 1000000, 9, 1000000);  // a new ID: where the insert order puts it
    EXPECT_EQ(m.rows, (std::vector<DeviceListRow>{{"2", "AX-18", "1000000"}, {"3", "MX-28", "57143"}, {"9", "AX-12", "1000000"}}));
    EXPECT_EQ(m.moved, 2);
    m = follow(m.rows, 9, 1000000, 2, 57143);  // a new ID and rate
    EXPECT_EQ(m.rows, (std::vector<DeviceListRow>{{"2", "AX-18", "1000000"}, {"2", "AX-12", "57143"}, {"3", "MX-28", "57143"}}));
    EXPECT_EQ(m.moved, 1);
    // Already listed where it arrives (a scan found it there): one row.
    std::vector<DeviceListRow> twice = rows;
    twice.push_back({"1", "AX-12", "57143"});
    m = follow(twice, 1, 1000000, 1, 57143);
    EXPECT_EQ(m.rows, (std::vector<DeviceListRow>{{"2", "AX-18", "1000000"}, {"1", "AX-12", "57143"}, {"3", "MX-28", "57143"}}));
    // Not listed, or not moved: nothing changes.
    for (const auto& [id, rate, toId, toRate] : {std::tuple{7, 1000000U, 8, 1000000U}, std::tuple{1, 1000000U, 1, 1000000U}}) {
        m = follow(rows, id, rate, toId, toRate);
        EXPECT_EQ(m.rows, rows);
        EXPECT_EQ(m.moved, -1);
    }
    EXPECT_EQ(DeviceListRowOf(rows, 3, 57143), 2);
    EXPECT_EQ(DeviceListRowOf(rows, 3, 1000000), -1);
}
