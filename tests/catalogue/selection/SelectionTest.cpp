/*
 * Checks how a generation and a model number lead to a control table, and how that table then
 * follows the device. SelectionFor picks the stored table and its monitor window,
 * SelectControlTable makes a working copy with grid rows and model-specific ranges, and
 * FollowDevice reads the device's image to report ID, rate and control mode, adjusting rows of the
 * working copy on the way. Because FollowDevice changes the working table, tests make a new one
 * where an earlier case could affect the next.
 */
#include "catalogue/ModelTable.h"
#include "catalogue/ValueCheck.h"
#include "catalogue/selection/Selection.h"

#include <gtest/gtest.h>

using namespace korven;

namespace {
// The model number sits in the first two bytes, low byte first: 53768 is 0xD208, so byte 0 holds
// 0x08 and byte 1 holds 0xD2.
TDXAXRXMemoryMap imageOf(std::uint16_t model) {
    TDXAXRXMemoryMap m;
    m[0] = static_cast<std::uint8_t>(model & 0xFF);
    m[1] = static_cast<std::uint8_t>(model >> 8);
    return m;
}
void setWord(TDXAXRXMemoryMap& m, std::size_t a, std::uint16_t v) {
    m[a] = static_cast<std::uint8_t>(v & 0xFF);
    m[a + 1] = static_cast<std::uint8_t>(v >> 8);
}
}  // namespace

TEST(Selection, TablesAndMonitorsByGenerationAndModel) {
    struct Case {
        int gen;
        std::uint16_t model;
        const char* table;
        int rows;
        MonitorWindow monitor;
        MonitorShow show;
    };
    using enum MonitorWindow;
    const auto port = MonitorShow::WhilePortOpen;
    const auto yes = MonitorShow::Always;
    const auto no = MonitorShow::Never;
    // The number alone does not select a table: 350 gets MemMapXL320 in generation 2 but the
    // default table in generation 1, and 12 has its table in generation 1 but falls back to a
    // default in 2 and 3.
    const Case cases[] = {
        {1, 12, "MemMapAXRXDX", 50, Servo, port},
        {1, 300, "MemMapAXRXDX", 50, Servo, port},
        {1, 107, "MemMapEX106", 58, Servo, port},
        {1, 29, "MemMapMX28", 74, Servo, port},
        {1, 310, "MemMapMX64", 74, Servo, port},
        {1, 320, "MemMapMX106", 74, Servo, port},
        {1, 360, "MemMapMX12W", 74, Servo, port},
        {1, 16432, "MemMapServo16432", 72, Servo, port},
        {1, 16434, "MemMapServo16433", 87, Servo, port},
        {1, 13, "MemMapAXS1", 54, AXS1, port},
        {1, 16388, "MemMapSONAR3", 54, Ultrasonic, yes},
        {1, 16416, "MemMapIOBOX2", 96, IoModule, yes},
        {1, 20532, "MemMapNAVCUBE", 58, Imu, yes},
        {1, 330, "MemMapIRArray", 62, None, no},
        {1, 16389, "MemMapIOBOX1", 51, None, no},
        {1, 16400, "MemMapMDRV", 126, None, no},
        {1, 350, "MemMapDefault", 5, None, no},
        {1, 0, "MemMapDefault", 5, None, no},
        {2, 350, "MemMapXL320", 53, Servo, port},
        {2, 12, "MemMapDefault", 5, None, no},
        {3, 53768, "MemMapPRO", 894, Servo, port},
        {3, 35072, "MemMapPRO", 894, Servo, port},
        {3, 20533, "MemMapNAVCUBE2", 62, Imu, yes},
        {3, 20531, "MemMapTHERMCAM", 9624, Thermal, yes},
        {3, 12, "MemMapDefaultPRO", 9, None, no},
        {5, 12, "MemMapAXRXDX", 50, Servo, port},  // any other generation acts as 1
    };
    for (const auto& c : cases) {
        const auto s = SelectionFor(c.gen, c.model);
        EXPECT_EQ(s.table->Name, c.table) << c.gen << "/" << c.model;
        EXPECT_EQ(s.table->size(), c.rows) << c.table;
        EXPECT_EQ(s.monitor, c.monitor) << c.table;
        EXPECT_EQ(s.show, c.show) << c.table;
    }
}

TEST(Selection, WhoAreYouAndFactoryDefaults) {
    struct Case {
        int gen;
        std::uint16_t model;
        std::uint16_t result;
        TFactoryDefault fd;
    };
    // Odd starting values make untouched fields visible. Model 20532 keeps 777 and 7, while an
    // unknown model in generation 1 or 2 keeps just the 42.
    const TFactoryDefault kept{777, 7, 42, 1};
    // An unknown number is returned as 0 in generations 1 and 2, but generation 3 hands 4242 back
    // and gives it the same defaults as 53768.
    const Case cases[] = {
        {1, 10, 10, {1023, 0, 1, 57143}},
        {1, 12, 12, {1023, 0, 1, 1000000}},
        {1, 13, 13, {1023, 0, 100, 1000000}},
        {1, 29, 29, {4095, 0, 1, 57143}},
        {1, 360, 360, {4095, 0, 1, 1000000}},
        {1, 330, 330, {65535, 0, 100, 1000000}},
        {1, 16388, 16388, {65535, 0, 0, 57143}},
        {1, 16416, 16416, {65535, 0, 200, 1000000}},
        {1, 16400, 16400, {65535, 0, 1, 1000000}},
        {1, 16434, 16434, {3600, 0, 1, 400000}},
        {1, 20529, 20529, {65535, 0, 1, 2000000}},
        {1, 20532, 20532, {777, 7, 100, 1000000}},
        {1, 4242, 0, {4095, 0, 42, 57143}},
        {1, 350, 0, {4095, 0, 42, 57143}},
        {2, 350, 350, {1023, 0, 1, 1000000}},
        {2, 12, 0, {4095, 0, 42, 57600}},
        {3, 20531, 20531, {777, 7, 200, 1000000}},
        {3, 20533, 20533, {777, 7, 100, 57600}},
        {3, 53768, 53768, {777, 7, 1, 57600}},
        {3, 4242, 4242, {777, 7, 1, 57600}},
    };
    for (const auto& c : cases) {
        TFactoryDefault fd = kept;
        EXPECT_EQ(WhoAreYou(c.gen, imageOf(c.model), fd), c.result) << c.gen << "/" << c.model;
        EXPECT_EQ(fd, c.fd) << c.gen << "/" << c.model;
    }
}

TEST(Selection, WorkingTableMappingAndVisibleCounts) {
    const auto ax = SelectControlTable(1, 12, false);
    EXPECT_EQ(ax.size(), 50);
    EXPECT_EQ(ax.visibleRows(), 47);
    // Address 10 is hidden and has no grid row. Grid rows count from 1, so address 11 lands on row
    // 11 instead of 12.
    EXPECT_EQ(ax.rows[10].realrow, -1);
    EXPECT_EQ(ax.rows[11].realrow, 11);
    const auto xl = SelectControlTable(2, 350, false);
    EXPECT_EQ(xl.visibleRows(), 42);
    const auto pro = SelectControlTable(3, 53768, false);
    EXPECT_EQ(pro.visibleRows(), 97);
    const auto cam = SelectControlTable(3, 20531, false);
    EXPECT_EQ(cam.size(), 9624);
    EXPECT_EQ(cam.visibleRows(), 9624);
    EXPECT_EQ(cam.addressOfGridRow(25), 24);  // "Data (L)" of the first image value
    EXPECT_EQ(cam.gridSpan[25], 2);
    EXPECT_EQ(cam.gridSpan[26], 0);
    // Every visible multi-byte value joins exactly its own rows.
    for (const auto* w : {&ax, &xl, &pro, &cam})
        for (int r = 1; r <= w->visibleRows(); ++r) {
            const int a = w->addressOfGridRow(r);
            const auto& info = w->rows[static_cast<std::size_t>(a)];
            EXPECT_EQ(info.realrow, r);
            // A span of 0 marks a row already covered by the value above it. MargeNext excludes
            // the first row, so a two-byte value has MargeNext 1 and span 2.
            if (w->gridSpan[static_cast<std::size_t>(r)] > 0) {
                EXPECT_EQ(w->gridSpan[static_cast<std::size_t>(r)], info.MargeNext + 1);
            }
        }
}

TEST(Selection, ProPositionScale) {
    const auto l42 = SelectControlTable(3, 35072, false);
    EXPECT_EQ(l42.rows[596].Caption, "Goal Position (LL)");
    // The gain equals 360 / 4096, so the limit of 2048 converts to exactly 180.
    for (std::size_t a : {36U, 40U, 596U, 611U}) {
        EXPECT_EQ(l42.rows[a].MinValue, -2048);
        EXPECT_EQ(l42.rows[a].MaxValue, 2048);
        EXPECT_DOUBLE_EQ(l42.rows[a].EUConvGain, 0.087890625);
    }
    const auto h54 = SelectControlTable(3, 53768, false);
    EXPECT_EQ(h54.rows[596].MinValue, -250950);
    EXPECT_EQ(h54.rows[596].MaxValue, 250950);
    // The stored table is never touched.
    EXPECT_NE(MemMapPRO().Rows[596].MaxValue, 2048);
    const auto clamped = CheckCellValue(h54.rows[596], 300000);
    EXPECT_EQ(clamped.value, 250950);
    EXPECT_EQ(clamped.beeps, 1);
}

TEST(Selection, Over3MWidensMXBaudSets) {
    struct Case {
        std::uint16_t model;
        bool over3m;
        std::int64_t entered, result;
    };
    // A refused code comes back as 0, and no case enters 0, so the two cannot be confused. With
    // the option on, 360 gains 250 but still refuses 253, which 320 accepts; 29 accepts 252 either
    // way.
    const Case cases[] = {
        {360, true, 250, 250}, {360, false, 250, 0}, {360, true, 253, 0},  {29, true, 252, 252},
        {310, true, 254, 254}, {320, true, 253, 253}, {310, false, 253, 0}, {29, false, 252, 252},
    };
    for (const auto& c : cases) {
        const auto w = SelectControlTable(1, c.model, c.over3m);
        EXPECT_EQ(CheckCellValue(w.rows[4], c.entered).value, c.result) << c.model << " " << c.entered;
    }
}

TEST(Selection, FollowDeviceRatesIdsAndModes) {
    TFactoryDefault fd;
    // MX-64 with baud code 252 moves the port to 3000000; an AX-12 with 1 to 1000000, 34 to 57143.
    struct RateCase {
        int gen;
        std::uint16_t model;
        std::size_t baudAddr;
        std::uint8_t code;
        std::optional<std::uint32_t> rate;
    };
    // For the AX-12 the rate is 2000000 / (code + 1): code 255 gives 7812.5, rounded to 7813.
    // Model 29 has no rate for that same code, and model 330 yields none even for code 1.
    const RateCase rates[] = {
        {1, 310, 4, 252, 3000000}, {1, 12, 4, 1, 1000000},   {1, 12, 4, 34, 57143},   {1, 29, 4, 255, std::nullopt},
        {1, 12, 4, 255, 7813},     {1, 16433, 4, 4, 400000}, {1, 330, 4, 1, std::nullopt},
        {2, 350, 4, 3, 1000000},   {2, 350, 4, 4, std::nullopt}, {3, 20531, 8, 3, 1000000},
        {3, 20531, 8, 8, 10500000}, {3, 20531, 8, 9, std::nullopt},
    };
    for (const auto& c : rates) {
        auto w = SelectControlTable(c.gen, c.model, false);
        auto img = imageOf(c.model);
        img[c.baudAddr] = c.code;
        img[c.baudAddr - 1] = 9;
        const auto f = FollowDevice(c.gen, w, img, 0, w.size(), fd);
        EXPECT_EQ(f.rate, c.rate) << c.model << " " << int(c.code);
        EXPECT_EQ(f.targetId, 9);
    }
    // A read from address 5 changes neither the target ID nor the rate.
    auto w = SelectControlTable(1, 12, false);
    auto img = imageOf(12);
    img[3] = 4;
    img[4] = 1;
    // The image does hold an ID and a valid baud code, but the range starts behind them. Bytes
    // that were not part of this read must not redirect the port.
    const auto f = FollowDevice(1, w, img, 5, 40, fd);
    EXPECT_FALSE(f.targetId);
    EXPECT_FALSE(f.rate);
}

TEST(Selection, MXPositionRowsFollowTheControlMode) {
    TFactoryDefault fd;
    struct Case {
        std::uint16_t cw, ccw;
        TDXCtrlMode mode;
        std::int64_t lo, hi;
    };
    // The two limit words decide the mode: both 4095 means multi-turn, both 0 wheel, 0 with 4095
    // joint. The multi-turn bound 28672 is 7 times 4096.
    const Case cases[] = {
        {4095, 4095, mdMultiTurn, -28672, 28672},
        {0, 0, mdWheel, 0, 4095},
        {0, 4095, mdJoint, 0, 4095},
        {4000, 100, mdnone, 0, 4095},  // unchanged: the stored range, edUint
    };
    for (const auto& c : cases) {
        // FollowDevice rewrites the position rows, so a shared table would carry the range of one
        // case into the mdnone case, which expects the stored one.
        auto w = SelectControlTable(1, 29, false);
        auto img = imageOf(29);
        setWord(img, 6, c.cw);
        setWord(img, 8, c.ccw);
        const auto f = FollowDevice(1, w, img, 0, w.size(), fd);
        EXPECT_EQ(f.ctrlMode, c.mode);
        for (std::size_t a : {30U, 31U, 36U, 37U}) {
            EXPECT_EQ(w.rows[a].MinValue, c.lo) << a;
            EXPECT_EQ(w.rows[a].MaxValue, c.hi) << a;
            EXPECT_EQ(w.rows[a].EditType, c.mode == mdnone ? edUint : edSint) << a;
        }
    }
    // Servo modules are always joint; an unknown model has no mode.
    auto w = SelectControlTable(1, 16432, false);
    EXPECT_EQ(FollowDevice(1, w, imageOf(16432), 0, 72, fd).ctrlMode, mdJoint);
    // The mode comes from the model number in the image, not from the table: w still belongs to
    // 16432 here.
    EXPECT_EQ(FollowDevice(1, w, imageOf(4242), 0, 5, fd).ctrlMode, mdnone);
}

TEST(Selection, ManualChoiceByName) {
    const int mx106 = FindModelByName("MX-106");
    ASSERT_EQ(mx106, 320);
    // The lookup returns -1 for an unknown name, which the cast would turn into 65535, so the
    // result is checked first.
    const auto w = SelectControlTable(1, static_cast<std::uint16_t>(mx106), false);
    EXPECT_EQ(w.selection.table->Name, "MemMapMX106");
}
