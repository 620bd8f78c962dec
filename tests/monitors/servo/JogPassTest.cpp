// The jog's passes: the signed-square step, re-basing on a new deflection, clamping to the limits, and
// a write only when the goal changed.
#include "monitors/servo/JogPass.h"
#include "catalogue/selection/Selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace korven::monitors::servo::test {
namespace {

const JogLimits kAx12{1023, 0, 1023, -1023, 0, 0};

// A jog held at `value` from `goal`, as the thread sees it after its first state step.
JogState held(TDXCtrlMode mode, double value, std::int32_t pos, std::int16_t sp = 0, std::int16_t trq = 0) {
    JogState s = SeedJog(pos, sp, trq);
    s.CtrlMode = mode;
    s.jogmousedown = true;
    s.value = value;
    return s;
}

// The goals written over `passes` passes.
std::vector<std::int32_t> run(JogState& s, const JogLimits& lim, int passes) {
    std::vector<std::int32_t> written;
    for (int i = 0; i < passes; ++i)
        if (auto w = JogPass(s, lim)) written.push_back(*w);
    return written;
}

TEST(JogPass, ConstantDeflectionMovesBySignedSquarePerPass) {
    for (double d : {40.0, -40.0, 100.0, -7.5, 0.0}) {
        JogState s = held(mdJoint, d, 500);
        run(s, kAx12, 10);
        const double q = d * 1023.0 / 100000.0;
        EXPECT_NEAR(s.dnowpos, 500 + 10 * q * std::fabs(q), 1e-9) << d;
        EXPECT_EQ(s.nowpos, static_cast<std::int32_t>(std::round(s.dnowpos))) << d;
    }
    JogState still = held(mdJoint, 0, 500);
    EXPECT_TRUE(run(still, kAx12, 50).empty());
    EXPECT_EQ(still.nowpos, 500);
}

TEST(JogPass, PastPosMaxWritesItOnceThenNothing) {
    JogState s = held(mdJoint, 100, 1020);  // about one unit per pass
    const auto written = run(s, kAx12, 20);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 1023);
    EXPECT_EQ(std::count(written.begin(), written.end(), 1023), 1);
    EXPECT_EQ(s.dnowpos, 1023.0);
    // The other way: held at PosMin.
    JogState down = held(mdJoint, -100, 2);
    const auto w2 = run(down, kAx12, 20);
    EXPECT_EQ(w2.back(), 0);
    EXPECT_EQ(std::count(w2.begin(), w2.end(), 0), 1);
}

TEST(JogPass, MultiTurnStaysWithinItsBounds) {
    JogState up = held(mdMultiTurn, 100, 28000);  // (100 * 0.28672)^2 = 822 per pass
    auto w = run(up, kAx12, 5);
    EXPECT_EQ(w.back(), 28672);
    EXPECT_EQ(up.nowpos, 28672);
    EXPECT_TRUE(run(up, kAx12, 5).empty());

    JogState down = held(mdMultiTurn, -100, -28000);
    w = run(down, kAx12, 5);
    EXPECT_EQ(w.back(), -28672);
    EXPECT_EQ(EncodeGoal(mdMultiTurn, ServoGroup::MultiTurn, w.back()), 0x9000U);
}

TEST(JogPass, WheelSpeedSteps) {
    // (-100/100)^2 = 1 per pass, signed: from 0 down to -5 in five passes, written 1029 at last.
    JogState s = held(mdWheel, -100, 0);
    const auto w = run(s, kAx12, 5);
    ASSERT_EQ(w.size(), 5U);
    EXPECT_EQ(w.back(), -5);
    EXPECT_EQ(EncodeGoal(mdWheel, ServoGroup::Protocol1, w.back()), 1029U);
    // Clamped to the speed limits.
    JogState fast = held(mdWheel, 100, 0, 1022);
    EXPECT_EQ(run(fast, kAx12, 10).back(), 1023);
    EXPECT_EQ(fast.nowsp, 1023);
}

TEST(JogPass, WheelSpeedBeyondSixteenBitsIsLimited) {
    const JogLimits pro{251000, -251000, 2147483647.0, -2147483648.0, 32767, -32768};
    JogState s = held(mdWheel, 100, 0, 32767);
    const auto w = run(s, pro, 3);
    EXPECT_TRUE(w.empty());  // already at the top of the 16-bit range
    EXPECT_EQ(s.nowsp, 32767);
}

TEST(JogPass, TorqueStepsWithinItsLimits) {
    const JogLimits pro{251000, -251000, 1000, -1000, 32767, -32768};
    JogState s = held(mdTorque, -200, 0, 0, -32766);  // 4 per pass
    const auto w = run(s, pro, 2);
    EXPECT_EQ(w.back(), -32768);
    EXPECT_EQ(EncodeGoal(mdTorque, ServoGroup::Pro, w.back()), 0x8000U);
}

TEST(JogPass, ModesThatAreNotJoggedWriteNothing) {
    for (TDXCtrlMode m : {mdnone, mdExPosition}) {
        JogState s = held(m, 100, 500);
        EXPECT_TRUE(run(s, kAx12, 10).empty());
    }
}

TEST(JogPass, ReleaseStopsWithinOnePassAndANewDeflectionReBases) {
    JogState s = held(mdJoint, 100, 500);
    run(s, kAx12, 10);
    const std::int32_t reached = s.nowpos;
    // Released: the deflection is 0, the mouse is up.
    s.value = 0;
    s.jogmousedown = false;
    EXPECT_FALSE(JogPass(s, kAx12).has_value());
    EXPECT_EQ(s.nowpos, reached);
    // Held again after the device reported another goal: the jog goes on from that goal.
    s.goalpos = 300;
    s.value = 50;
    s.jogmousedown = true;
    const auto w = JogPass(s, kAx12);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(*w, static_cast<std::int32_t>(std::round(300 + std::pow(50 * 1023.0 / 100000.0, 2))));
    // The same deflection again does not re-base.
    s.goalpos = 0;
    JogPass(s, kAx12);
    EXPECT_GT(s.nowpos, 299);
}

// The wheel at its end crosses the whole range the mode allows in about 1000 passes (5 s) on every group:
// not eight passes on a PRO servo, not ten seconds on a wheel-mode AX. The passes are the unchanged ones.
TEST(JogPass, FullDeflectionCrossesTheRangeInAboutFiveSeconds) {
    struct Case {
        int generation;
        std::uint16_t model;
        TDXCtrlMode mode;
    };
    const Case cases[] = {
        {1, 12, mdJoint},        // AX-12: 0..1023
        {1, 12, mdWheel},        // -1023..1023
        {1, 29, mdJoint},        // MX-28: 0..4095
        {1, 29, mdMultiTurn},    // +-28672
        {1, 107, mdJoint},       // EX-106+
        {1, 16432, mdJoint},     // 0..3600 tenths of a degree
        {1, 16432, mdWheel},     // +-1000
        {2, 350, mdJoint},       // XL-320
        {3, 54024, mdJoint},     // H54-200-S500-R: +-250950
        {3, 35072, mdJoint},     // L42-10-S300-R: +-2048
        {3, 54024, mdWheel},     // the table's 32-bit range, held in 16 bits
        {3, 54024, mdTorque},    // -32768..32767
    };
    for (const Case& c : cases) {
        const JogLimits lim = SetJogLimits(ServoGroupOf(c.generation, c.model), SelectControlTable(c.generation, c.model, false));
        const double full = FullDeflection(c.mode, lim);
        double lo = 0, hi = 0;
        switch (c.mode) {
            case mdJoint: lo = lim.PosMin, hi = lim.PosMax; break;
            case mdMultiTurn: lo = -kMultiTurnBound, hi = kMultiTurnBound; break;
            case mdWheel: lo = std::max(lim.SpdMin, -32768.0), hi = std::min(lim.SpdMax, 32767.0); break;
            default: lo = std::max(lim.TrqMin, -32768.0), hi = std::min(lim.TrqMax, 32767.0); break;
        }
        const auto start = static_cast<std::int32_t>(lo);
        JogState s = held(c.mode, full, start, To16(start), To16(start));
        int passes = 0;
        auto at = [&] { return c.mode == mdWheel ? s.nowsp : c.mode == mdTorque ? s.nowtrq : s.nowpos; };
        while (at() < static_cast<std::int32_t>(hi) && passes < 100000) {
            JogPass(s, lim);
            ++passes;
        }
        EXPECT_GE(passes, 950) << c.model << " mode " << c.mode << " full " << full;
        EXPECT_LE(passes, 1050) << c.model << " mode " << c.mode << " full " << full;
    }
    EXPECT_EQ(FullDeflection(mdnone, kAx12), 0.0);
    EXPECT_EQ(FullDeflection(mdJoint, JogLimits{}), 0.0);  // no range: the wheel does nothing
}

}  // namespace
}  // namespace korven::monitors::servo::test
