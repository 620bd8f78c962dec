/*
 * Checks the text rows of the device list and the place where a new row is inserted. Memory images
 * built by hand are turned into ID, model name and rate, with the generation deciding which bytes
 * and rate codes count. The insertion test then feeds rows one by one into a growing list, so each
 * expected position depends on the rows added before it.
 */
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
