#include "catalogue/TableBuilder.h"
#include "grid/rules/GridTextModel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korven;

namespace {

// Addresses: 0-1 word, 2 hidden, 3 byte, 4-7 dword, 8 list byte.
WorkingTable smallTable() {
    TableBuilder b("Small", 9);
    b.add(0, 2, "Word (L)", dsRAM, 0, 65535, edUint);
    b.hidden(2);
    b.add(3, 1, "Byte", dsEEP, 0, 255, edUint);
    b.add(4, 4, "Dword (LL)", dsROM, 0, 4294967295LL, edHex);
    b.add(8, 1, "Mode", dsRAM, 0, 1, edList).withList(OnOffList());
    WorkingTable w;
    w.rows = b.build();
    MapGridRows(w);
    return w;
}

}  // namespace

TEST(GridTextModel, MappingSkipsHiddenRowsAndJoinsItems) {
    const WorkingTable w = smallTable();
    ASSERT_EQ(w.visibleRows(), 8);
    EXPECT_EQ(w.rows[2].realrow, -1);
    EXPECT_EQ(w.rows[3].realrow, 3);
    EXPECT_EQ(w.addressOfGridRow(3), 3);
    EXPECT_EQ(w.addressOfGridRow(4), 4);
    EXPECT_EQ(w.gridSpan[1], 2);
    EXPECT_EQ(w.gridSpan[2], 0);
    EXPECT_EQ(w.gridSpan[4], 4);
    EXPECT_EQ(w.gridSpan[5], 0);
    EXPECT_EQ(w.gridSpan[8], 1);
    EXPECT_EQ(w.addressOfGridRow(0), -1);
    EXPECT_EQ(w.addressOfGridRow(9), -1);
}

TEST(GridTextModel, StoresComparesAndRendersOnlyChanges) {
    const WorkingTable w = smallTable();
    GridTextModel m;
    m.reset(w);
    TDXAXRXMemoryMap image;
    const std::vector<std::uint8_t> bytes{0x34, 0x12, 9, 7, 0x78, 0x56, 0x34, 0x12, 1};

    // All zero image and all zero bytes: nothing changed, nothing rendered unless forced.
    const std::vector<std::uint8_t> zeros(9, 0);
    EXPECT_TRUE(m.storeAndShow(image, w, zeros, 0, false, false, {}).empty());
    EXPECT_EQ(m.storeAndShow(image, w, zeros, 0, false, true, {}), (std::vector<int>{1, 3, 4, 8}));

    EXPECT_EQ(m.storeAndShow(image, w, bytes, 0, false, false, {}), (std::vector<int>{1, 3, 4, 8}));
    EXPECT_EQ(image[2], 9);  // hidden addresses still reach the image
    EXPECT_EQ(m.text(1), "4660");
    EXPECT_EQ(m.text(3), "7");
    EXPECT_EQ(m.text(4), "0x12345678");  // merged 4-byte item renders once, from its first row
    EXPECT_EQ(m.text(5), "");
    EXPECT_EQ(m.text(8), "1 (on)");

    // Same bytes again, force off: no cell changes. Force on: still no text differs.
    EXPECT_TRUE(m.storeAndShow(image, w, bytes, 0, false, false, {}).empty());
    EXPECT_TRUE(m.storeAndShow(image, w, bytes, 0, false, true, {}).empty());

    // One byte changes: only its item is rewritten.
    std::vector<std::uint8_t> changed = bytes;
    changed[3] = 8;
    EXPECT_EQ(m.storeAndShow(image, w, changed, 0, false, false, {}), std::vector<int>{3});

    m.clearTexts();
    EXPECT_EQ(m.text(1), "");
}

TEST(GridTextModel, VisibleOnlyWritesTheWindowAndItsMargins) {
    TableBuilder b("Long", 40);
    for (int a = 0; a < 40; ++a) b.add(a, 1, "R" + std::to_string(a), dsRAM, 0, 255, edUint);
    WorkingTable w;
    w.rows = b.build();
    MapGridRows(w);
    GridTextModel m;
    m.reset(w);
    TDXAXRXMemoryMap image;
    std::vector<std::uint8_t> bytes(40, 5);
    // First visible row 10, 5 rows on screen: rows 9..17 are written.
    const auto rows = m.storeAndShow(image, w, bytes, 0, true, false, {10, 5});
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 9);
    EXPECT_EQ(rows.back(), 17);
    EXPECT_EQ(m.text(8), "");
    // A later full pass covers the stale rows.
    EXPECT_EQ(m.storeAndShow(image, w, bytes, 0, false, true, {}).size(), 40U - 9U);
}

TEST(GridTextModel, BytesBeyondTheImageAreCut) {
    const WorkingTable w = smallTable();
    GridTextModel m;
    m.reset(w);
    TDXAXRXMemoryMap image;
    const std::vector<std::uint8_t> bytes(8, 0xAA);
    EXPECT_TRUE(m.storeAndShow(image, w, bytes, static_cast<int>(TDXAXRXMemoryMap::kSize) - 3, false, true, {}).empty());
    EXPECT_EQ(image[TDXAXRXMemoryMap::kSize - 1], 0xAA);
    EXPECT_TRUE(m.storeAndShow(image, w, bytes, -1, false, true, {}).empty());
}
