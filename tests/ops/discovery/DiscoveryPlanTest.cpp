// Which rates discovery probes with which family, and the windows it listens for: pure rules.

#include "ops/discovery/DiscoveryPlan.h"
#include "ops/discovery/ProbeTiming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace korven::discovery::test {
namespace {

const std::vector<Family> kBoth{Family::P1, Family::P2};

bool Reached(const std::vector<PlanStep>& plan, Family family, double deviceRate) {
    return std::any_of(plan.begin(), plan.end(), [&](const PlanStep& s) {
        return s.family == family && std::fabs(s.rate - deviceRate) <= kBandTolerance * deviceRate;
    });
}

TEST(DiscoveryPlan, CommonRatesComeFirstWithBothFamiliesWhereTheyCanAnswer) {
    const auto plan = DiscoveryPlan(RateChoice::Common, {}, kBoth);
    std::vector<std::pair<std::uint32_t, Family>> steps;
    for (const auto& s : plan) steps.emplace_back(s.rate, s.family);
    const std::vector<std::pair<std::uint32_t, Family>> expected{
        {1000000, Family::P1}, {1000000, Family::P2}, {57600, Family::P1},   {57600, Family::P2},
        {115200, Family::P1},  {115200, Family::P2},  {2000000, Family::P1}, {2000000, Family::P2},
        {3000000, Family::P1}, {3000000, Family::P2}, {4000000, Family::P1}, {4000000, Family::P2},
        {4500000, Family::P2},  // no protocol 1.0 device runs near 4500000
        {9600, Family::P1},    {9600, Family::P2}};
    EXPECT_EQ(steps, expected);
    // The factory rates a few percent off a common rate are reached by it.
    for (const double rate : {57142.86, 117647.06, 9615.38}) EXPECT_TRUE(Reached(plan, Family::P1, rate)) << rate;
}

TEST(DiscoveryPlan, EveryRateOfEveryGenerationIsReachedAndSlowCodesShareBands) {
    const auto plan = DiscoveryPlan(RateChoice::All, {}, kBoth);
    for (const Family f : kBoth)
        for (const double rate : FamilyRates(f)) EXPECT_TRUE(Reached(plan, f, rate)) << rate;
    const auto p1 = std::count_if(plan.begin(), plan.end(), [](const PlanStep& s) { return s.family == Family::P1; });
    EXPECT_LT(p1, 100);  // far fewer than the 255 codes and 5 high rates
    // The rates above 4.5 Mbit/s that the P and Y series name (codes 8 and 9) are probed at their own rates.
    for (const std::uint32_t fast : {6000000U, 10500000U})
        EXPECT_TRUE(std::any_of(plan.begin(), plan.end(),
                                [&](const PlanStep& s) { return s.family == Family::P2 && s.rate == fast; }))
            << fast;
    // The common rates lead, unchanged.
    const auto common = DiscoveryPlan(RateChoice::Common, {}, kBoth);
    ASSERT_GT(plan.size(), common.size());
    for (std::size_t i = 0; i < common.size(); ++i) EXPECT_EQ(plan[i].rate, common[i].rate);
    // No rate twice for one family.
    for (std::size_t i = 0; i < plan.size(); ++i)
        for (std::size_t j = i + 1; j < plan.size(); ++j)
            EXPECT_FALSE(plan[i].rate == plan[j].rate && plan[i].family == plan[j].family) << plan[i].rate;
}

TEST(DiscoveryPlan, AListAndAFamilyChoiceAreTakenAsGiven) {
    const std::vector<std::uint32_t> list{57143, 4500000};
    const std::vector<Family> p2{Family::P2};
    const auto plan = DiscoveryPlan(RateChoice::List, list, p2);
    ASSERT_EQ(plan.size(), 2U);
    EXPECT_EQ(plan[0].rate, 57143U);
    EXPECT_EQ(plan[1].rate, 4500000U);
    EXPECT_TRUE(std::all_of(plan.begin(), plan.end(), [](const PlanStep& s) { return s.family == Family::P2; }));
    const std::vector<Family> p1{Family::P1};
    for (const auto& s : DiscoveryPlan(RateChoice::All, {}, p1)) EXPECT_EQ(s.family, Family::P1);
}

TEST(ProbeTiming, WindowsAreWireTimeReturnDelayAndLatency) {
    using namespace std::chrono;
    // A protocol 1.0 ping (6 bytes) at 1000000 bit/s through a 1 ms adapter: 60 us out, 508 us return
    // delay, 10 us for the first reply byte, 1 ms latency, the USB crossing and the margin.
    const auto w = Windows(6, 6, 1000000, milliseconds(1));
    EXPECT_EQ(w.first, microseconds(60 + 508 + 10 + 1000) + kUsbOut + kMargin);
    EXPECT_EQ(w.rest, microseconds(60 + 1000) + kMargin);
    EXPECT_EQ(SilentIdFloor(6, 1000000, milliseconds(1)), microseconds(60 + 508 + 10 + 1000));
    // A plain pseudo-terminal has no adapter; a generous window adds its allowance.
    EXPECT_EQ(Windows(6, 6, 1000000, microseconds(0)).first, microseconds(60 + 508 + 10) + kMargin);
    EXPECT_EQ(Windows(6, 6, 1000000, microseconds(0), true).first - Windows(6, 6, 1000000, microseconds(0)).first,
              kGenerousExtra);
    // At 9600 bit/s the wire dominates.
    EXPECT_GT(Windows(10, 14, 9600, milliseconds(1)).first, milliseconds(12));
    // The broadcast window covers the highest ID's turn, and no more.
    EXPECT_GT(BroadcastWindow(10, 20, 1000000, milliseconds(1)), BroadcastTurn(20, 1000000));
    EXPECT_LT(BroadcastWindow(10, 20, 1000000, milliseconds(1)), BroadcastTurn(21, 1000000));
}

}  // namespace
}  // namespace korven::discovery::test
