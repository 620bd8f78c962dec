#include "ops/rules/ScanRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korven;

namespace {
// Runs a whole sweep from a typed rate and collects the rate of each pass. The start position goes
// straight into ScanSweep, so both must use the same numbering and be given the same limit; over3m
// sets it for both.
std::vector<std::uint32_t> sweep(int gen, const char* startText, bool over3m) {
    const std::uint32_t sysMax = over3m ? 4000000 : 3000000;
    const ScanStart s = ScanStartPosition(gen, startText, sysMax);
    ScanSweep sw(gen, s.pingBaud, over3m);
    std::vector<std::uint32_t> rates;
    while (auto p = sw.next()) rates.push_back(p->rate);
    return rates;
}
}  // namespace

// In generation 1, position n from 0 to 254 stands for 2000000 / (n + 1): 34 gives 57143, which is
// why 57600 joins there. Text that is not a number starts at the maximum. Generations 2 and 3
// start at their top rate even when 57600 is asked for.
TEST(ScanRules, StartPositions) {
    struct Case {
        int gen;
        const char* text;
        std::uint32_t sysMax;
        std::int32_t pingBaud;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {1, "3000000", 3000000, -3, 3000000},
        {1, "4000000", 3000000, -3, 3000000},  // clamped to the maximum
        {1, "4000000", 4000000, -5, 4000000},
        {1, "1000000", 3000000, 1, 1000000},
        {1, "57143", 3000000, 34, 57143},
        {1, "57600", 3000000, 34, 57143},     // joins the register sequence
        {1, "abc", 3000000, -3, 3000000},
        {1, "", 3000000, -3, 3000000},
        {1, "100", 3000000, 254, 7843},       // raised to 200, then limited to 254
        {1, "2750000", 4000000, 0, 2000000},  // another rate above 2000000
        {2, "57600", 3000000, -4, 1000000},
        {3, "57600", 3000000, -6, 3000000},
    };
    for (const auto& c : cases) {
        const auto s = ScanStartPosition(c.gen, c.text, c.sysMax);
        EXPECT_EQ(s.pingBaud, c.pingBaud) << c.text;
        EXPECT_EQ(s.startRate, c.rate) << c.text;
    }
}

TEST(ScanRules, Sweeps) {
    const auto p1 = sweep(1, "3000000", false);
    ASSERT_GE(p1.size(), 4U);
    // Position -3 is followed directly by register value 0, which is 2000000; then 2000000 / 2 and
    // 2000000 / 3 follow.
    EXPECT_EQ((std::vector<std::uint32_t>(p1.begin(), p1.begin() + 4)),
              (std::vector<std::uint32_t>{3000000, 2000000, 1000000, 666667}));
    EXPECT_EQ(p1.back(), 7843U);
    EXPECT_EQ(p1.size(), 1U + 255U);  // 3000000 then register values 0..254

    const auto p1o = sweep(1, "4000000", true);
    EXPECT_EQ((std::vector<std::uint32_t>(p1o.begin(), p1o.begin() + 7)),
              (std::vector<std::uint32_t>{4000000, 3500000, 3000000, 2500000, 2250000, 2000000, 1000000}));
    // Five rates above 2000000, then the 255 register values.
    EXPECT_EQ(p1o.size(), 260U);

    // Starting at register value 1 leaves out the faster rates altogether: the sweep goes down
    // only and does not come back for them.
    const auto from1M = sweep(1, "1000000", false);
    EXPECT_EQ(from1M.front(), 1000000U);
    EXPECT_EQ(from1M[1], 666667U);
    EXPECT_EQ(from1M.back(), 7843U);

    EXPECT_EQ(sweep(2, "", false), (std::vector<std::uint32_t>{1000000, 115200, 57600, 9600}));
    EXPECT_EQ(sweep(3, "", false), (std::vector<std::uint32_t>{3000000, 2000000, 1000000, 115200, 57600, 38400}));
}

TEST(ScanRules, SweepEndsByMovingTo7813WithoutAPass) {
    // 254 is the last register value with a pass, at 2000000 / 255 = 7843. The next call returns
    // nothing but still moves the final rate to 2000000 / 256 = 7813.
    ScanSweep sw(1, 254, false);
    const auto last = sw.next();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->rate, 7843U);
    EXPECT_FALSE(sw.next());
    EXPECT_EQ(sw.finalRate(), 7813U);
}

// Positions below zero show 0, so the bar starts to move at register value 0 and is full at 255,
// one past the last pass.
TEST(ScanRules, Progress) {
    EXPECT_EQ(ScanProgress(-6), 0);
    EXPECT_EQ(ScanProgress(-3), 0);
    EXPECT_EQ(ScanProgress(0), 1);
    EXPECT_EQ(ScanProgress(126), 50);
    EXPECT_EQ(ScanProgress(255), 100);
}

TEST(ScanRules, Admission) {
    // The rate code is taken from byte4 in generations 1 and 2 and from byte8 in generation 3. The
    // expected rate also depends on the model: code 252 is 2000000 / 253 = 7905 on an AX-12 but
    // 3000000 on an MX-28.
    struct Case {
        int gen;
        std::uint16_t model;
        std::uint8_t byte4, byte8;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {1, 12, 1, 0, 1000000},
        {1, 12, 34, 0, 57143},
        {1, 12, 255, 0, 7813},
        {1, 12, 252, 0, 7905},     // not an MX: the register rule
        {1, 29, 252, 0, 3000000},  // MX-28
        {1, 310, 250, 0, 2250000},
        {1, 360, 255, 0, 7813},
        {2, 350, 0, 0, 9600},
        {2, 350, 3, 0, 1000000},
        {2, 350, 9, 0, 1000000},
        {3, 53768, 0, 1, 57600},
        {3, 53768, 0, 8, 10500000},
        {3, 53768, 0, 9, 1000000},
        {3, 53768, 0, 0, 38400},    // a PRO keeps the generation's codes
        {3, 1020, 0, 0, 9600},      // an XM430 reads its own codes at byte 8
        {3, 1020, 0, 1, 57600},
        {3, 1020, 0, 7, 4500000},
        {3, 1200, 0, 7, 1000000},   // XL330: no code 7, the generation's fall-back
        {3, 2010, 0, 9, 10500000},  // P series
        {3, 30, 0, 3, 1000000},     // MX-28(2.0)
    };
    for (const auto& c : cases) {
        TDXAXRXMemoryMap img;
        img[0] = static_cast<std::uint8_t>(c.model & 0xFF);
        img[1] = static_cast<std::uint8_t>(c.model >> 8);
        // Both bytes are set in each image, so a rule that looked at the wrong one would give
        // another rate.
        img[4] = c.byte4;
        img[8] = c.byte8;
        EXPECT_EQ(ExpectedRate(c.gen, img), c.expected) << c.model << " " << int(c.byte4);
        EXPECT_TRUE(AdmitDevice(c.gen, img, c.expected));
        // The match is exact: a pass only 1 bit/s away does not admit the device.
        EXPECT_FALSE(AdmitDevice(c.gen, img, c.expected + 1));
    }
    // A device with register 1 is admitted during the 1000000 pass but not during the 666667 pass.
    TDXAXRXMemoryMap ax;
    ax[0] = 12;
    ax[4] = 1;
    EXPECT_TRUE(AdmitDevice(1, ax, 1000000));
    EXPECT_FALSE(AdmitDevice(1, ax, 666667));
}

// The two Protocol 2.0 generations hear each other's devices: which scan lists a model by its own table.
TEST(ScanRules, DevicesOfTheOtherProtocol2Generation) {
    const struct {
        int gen;
        std::uint16_t model;
        std::optional<int> other;
    } cases[] = {
        {2, 1020, 3},           // XM430 (servo facts) under "DYNAMIXEL2"
        {2, 54024, 3},          // a PRO servo
        {2, 20531, 3},          // THERMCAM
        {3, 350, 2},            // XL-320 under "DYNAMIXEL2(PRO)"
        {2, 350, std::nullopt}, {3, 1020, std::nullopt}, {3, 30, std::nullopt},
        {2, 12, std::nullopt},  // a generation-1 model is no Protocol 2.0 device of either
        {1, 1020, std::nullopt},
        {2, 0, std::nullopt},   {3, 999, std::nullopt},  // unknown numbers
    };
    for (const auto& c : cases) {
        TDXAXRXMemoryMap img;
        img[0] = static_cast<std::uint8_t>(c.model & 0xFF);
        img[1] = static_cast<std::uint8_t>(c.model >> 8);
        EXPECT_EQ(OtherGenerationOf(c.gen, img), c.other) << c.gen << " " << c.model;
    }
}
