// The sampling core: which item an argument names, how items group into reads, the CSV file as written
// to disk and read back, and the value a plot shows at a moment.

#include "catalogue/EngineeringValue.h"
#include "ops/watch/CsvRecorder.h"
#include "ops/watch/ReadSpans.h"
#include "ops/watch/SampleBuffer.h"
#include "ops/watch/WatchItem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korven::ops::test {
namespace {

// The AX-12's table (model 12 under the first generation).
const WorkingTable& ax12() {
    // Built on first use and kept until the program ends, so the returned reference stays valid in
    // every test.
    static const WorkingTable t = SelectControlTable(1, 12, false);
    return t;
}

TEST(WatchItems, ArgumentsNameItemsByAddressOrCaptionInAnyCase) {
    struct Case {
        const char* itemText;
        int address;  // -1: nothing found
        const char* error;
    } const cases[] = {
        {"30", 30, ""},
        {"Goal Position (L)", 30, ""},
        {"goal POSITION (l)", 30, ""},
        {"31", -1, "no item starts at address 31"},  // inside the two-byte goal
        {"Goal Position", 30, ""},  // the caption without its byte suffix
        {"9999", -1, "no item starts at address 9999"},
        {"", -1, "no item is called \"\""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto item = FindItem(ax12(), c.itemText, error);
        EXPECT_EQ(item ? item->address : -1, c.address) << c.itemText;
        EXPECT_EQ(error, c.error) << c.itemText;
    }
    std::string error;
    const auto speed = FindItem(ax12(), "moving speed (l)", error);
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->width, 2);
    EXPECT_EQ(speed->caption, "Moving Speed (L)");
    EXPECT_EQ(speed->unit, "rpm");
}

TEST(WatchItems, ValuesInEngineeringUnitsAndRaw) {
    std::string error;
    const auto speed = FindItem(ax12(), "32", error);  // 11-bit sign and magnitude, 0.114 rpm a unit
    ASSERT_TRUE(speed);
    // Low byte first: 0x04 and 100 make 0x464. Bit 10 is the sign and the lower ten bits are 100,
    // so the value is -100, or -100 * 0.114 = -11.40 rpm.
    const std::uint8_t ccw100[] = {100, 0x04};  // bit 10: the other direction
    EXPECT_EQ(speed->numberText(ccw100, false), "-11.40");
    EXPECT_EQ(speed->numberText(ccw100, true), "-100");
    EXPECT_DOUBLE_EQ(speed->value(ccw100), -100 * 0.114);
    EXPECT_EQ(speed->formatValue(34.2), "34.20");  // the cursor read-out's decimals
    const auto id = FindItem(ax12(), "ID", error);  // no conversion: the number itself
    ASSERT_TRUE(id);
    EXPECT_EQ(id->unit, "");
    const std::uint8_t seven[] = {7};
    EXPECT_EQ(id->numberText(seven, false), "7");
    EXPECT_DOUBLE_EQ(id->value(seven), 7.0);
    EXPECT_EQ(id->formatValue(7.0), "7");
}

// The unit is what remains after the number's format, with "%%" read as one percent sign. A format
// with nothing behind the number has no unit.
TEST(WatchItems, UnitsOfDisplayFormats) {
    const std::pair<const char*, const char*> cases[] = {
        {"%.2frpm", "rpm"}, {"%.1f%%", "%"}, {"%.0fºC", "ºC"}, {"%fºC", "ºC"}, {"%.f", ""}, {"", ""},
        {"%.1fdeg/sec²", "deg/sec²"},
    };
    for (const auto& [format, unit] : cases) EXPECT_EQ(UnitOfFormat(format), unit) << format;
}

TEST(WatchItems, GridRowsGiveTheirNumericItemsOnce) {
    const WorkingTable& t = ax12();
    const int goal = t.rows[30].realrow;
    const int model = t.rows[0].realrow;  // a hex row: not drawn
    // Two of the grid rows belong to the goal position and give one item between them. The model
    // row, row 0 and the unknown row 9999 give none and cause no error.
    const auto items = NumericItemsOfGridRows(t, {goal + 1, goal, model, t.rows[36].realrow, 0, 9999});
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].address, 30);
    EXPECT_EQ(items[1].address, 36);
    // Items picked for one model can be kept for another only if its table has them too, so a
    // change of device needs this check.
    EXPECT_TRUE(TableHoldsItems(SelectControlTable(1, 18, false), items));   // AX-18: the same rows
    EXPECT_FALSE(TableHoldsItems(SelectControlTable(2, 350, false), items));  // XL-320: other rows there
}

// The gap is counted from the end of one item to the start of the next: 30 + 2 = 32, so 46 is 14
// away and 47 is 15. The longest length limits the joined read: 0 to 241 would be 242 bytes, over
// the 200 allowed, although the gap fits.
TEST(ReadSpans, NearItemsShareOneRead) {
    struct Case {
        std::vector<ItemPlace> items;
        int gap;
        int longest;
        std::vector<ReadSpan> spans;
    } const cases[] = {
        {{{36, 2}, {30, 2}}, 14, 253, {{30, 8}}},             // order does not matter
        {{{30, 2}, {46, 1}}, 14, 253, {{30, 17}}},            // gap of 14: read through
        {{{30, 2}, {47, 1}}, 14, 253, {{30, 2}, {47, 1}}},    // gap of 15: two reads
        {{{0, 2}, {240, 2}}, 300, 200, {{0, 2}, {240, 2}}},   // too long for one read
        {{{30, 2}, {30, 2}, {31, 1}}, 0, 253, {{30, 2}}},     // overlapping items
        {{}, 14, 253, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlanReadSpans(c.items, c.gap, c.longest), c.spans);
}

// The gap read through is what another read would cost, its device's return delay included: an AX-12's
// items 0 and 48 are one read at the factory delay (500 us) and two at delay 0.
TEST(ReadSpans, TheReturnDelayCountsInTheCostOfAnotherRead) {
    const std::vector<ItemPlace> items{{0, 2}, {48, 1}};
    EXPECT_EQ(SeparateReadCostBytes(1, 500, 1'000'000), 14 + 50);
    EXPECT_EQ(PlanReadSpans(items, SeparateReadCostBytes(1, 500, 1'000'000), 253), (std::vector<ReadSpan>{{0, 49}}));
    EXPECT_EQ(PlanReadSpans(items, SeparateReadCostBytes(1, 0, 1'000'000), 253),
              (std::vector<ReadSpan>{{0, 2}, {48, 1}}));
    EXPECT_EQ(SeparateReadCostBytes(2, 250, 57600), 25 + 2);  // 1.44 byte times: rounded up
}

TEST(CsvRecording, HeaderRowsAndQuotingReadBack) {
    testsupport::TempDir dir;
    const std::string path = dir.path() / "rec.csv";
    CsvRecorder rec;
    std::string error;
    // The third device name holds a comma and quotes, so the header survives the way back only if
    // it is quoted properly.
    const std::vector<CsvColumn> columns{{"AX-12", 1, "Present Position (L)", "º"}, {"AX-12", 1, "ID", ""},
                                         {"Odd, \"one\"", 2, "x", "%"}};
    ASSERT_TRUE(rec.open(path, columns, false, error)) << error;
    // A missing value becomes an empty cell, which keeps the later columns in place. The comma in
    // "1,5" must not split its cell.
    rec.writeRow(0.5, {std::string("150.15"), std::nullopt, std::string("1,5")});
    // Closed before the file is read back, so that buffered rows are on disk.
    ASSERT_TRUE(rec.close());
    std::ifstream in(path);
    std::string header, row, more;
    std::getline(in, header);
    std::getline(in, row);
    EXPECT_FALSE(std::getline(in, more));
    EXPECT_EQ(SplitCsvLine(header), (std::vector<std::string>{"time (s)", "AX-12 ID 1: Present Position (L) (º)",
                                                              "AX-12 ID 1: ID", "Odd, \"one\" ID 2: x (%)"}));
    EXPECT_EQ(SplitCsvLine(row), (std::vector<std::string>{"0.500000", "150.15", "", "1,5"}));
    // For raw values "(raw)" takes the place of the unit, since the numbers are no longer in it.
    EXPECT_EQ(CsvHeaderLine({columns[0]}, true), "time (s),AX-12 ID 1: Present Position (L) (raw)");

    // Missing directories are not created: opening fails with a message.
    CsvRecorder nowhere;
    EXPECT_FALSE(nowhere.open((dir.path() / "no" / "such" / "dir.csv").string(), columns, false, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(SampleBuffer, KeepsItsSpanAndAnswersValuesAtMoments) {
    // Two series and a span of 10. After the sample at 30 everything older than 20 is gone, and 20
    // itself stays, which makes 11 samples.
    SampleBuffer b(2, 10.0);
    for (int i = 0; i <= 30; ++i) {
        const double v[] = {static_cast<double>(i), -static_cast<double>(i)};
        b.add(i, v);
    }
    EXPECT_EQ(b.size(0), 11U);  // 20..30
    EXPECT_EQ(b.at(0, 0).t, 20.0);
    // The value at a moment is that of the last sample at or before it, without interpolation:
    // 25.5 gives the sample from 25. Before the oldest sample there is no value.
    EXPECT_EQ(b.valueAt(0, 25.5), 25.0);
    EXPECT_EQ(b.valueAt(1, 30.0), -30.0);
    EXPECT_FALSE(b.valueAt(0, 19.0));
    // Lowest and highest value from the given moment on: the samples at 28, 29 and 30 hold -28,
    // -29 and -30. With no sample that late, as for 31 below, the result is empty.
    const auto r = b.range(1, 28.0);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::pair{-30.0, -28.0}));
    EXPECT_FALSE(b.range(0, 31.0));
}

}  // namespace
}  // namespace korven::ops::test
