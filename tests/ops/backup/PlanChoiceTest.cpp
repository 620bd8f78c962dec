// A restore plan narrowed to the items the user kept: what is written, what is checked afterwards and
// where the device ends up.

#include "ops/backup/PlanChoice.h"

#include <gtest/gtest.h>

namespace korven::ops::test {
namespace {

using Purpose = PlannedWrite::Purpose;

// A replacement at ID 1 / 57143 given ID 3 / 1000000 and two settings, torque switched around the writes.
RestorePlan replacementPlan() {
    // The target is where the device answers now, the final ID and rate where it will answer after
    // the writes. Narrowing the plan has to keep the two in step with the writes that remain.
    RestorePlan p;
    p.generation = 2;
    p.targetId = 1;
    p.targetRate = 57143;
    p.finalId = 3;
    p.finalRate = 1000000;
    // Purpose and address are what these tests look at; the texts stay empty and the data is a
    // single placeholder byte.
    const auto write = [](Purpose purpose, int address) { return PlannedWrite{purpose, address, dsEEP, "", {0}, "", ""}; };
    p.writes = {write(Purpose::TorqueOff, 64), write(Purpose::Setting, 5),  write(Purpose::Setting, 17),
                write(Purpose::Identity, 7),   write(Purpose::Rate, 8),     write(Purpose::TorqueBack, 64)};
    // Address 6 is checked but has no write, like an item that already holds the wanted value.
    for (int a : {5, 6, 7, 8, 17}) p.checks.push_back(RowComparison{a, "", dsEEP, "", "", "", {}, {}, false});
    return p;
}

// Keeps the order and the repeats, so a comparison also catches writes that changed places or a
// lost second torque write.
std::vector<int> addresses(const std::vector<PlannedWrite>& writes) {
    std::vector<int> out;
    for (const PlannedWrite& w : writes) out.push_back(w.address);
    return out;
}

std::vector<int> addresses(const std::vector<RowComparison>& checks) {
    std::vector<int> out;
    for (const RowComparison& c : checks) out.push_back(c.address);
    return out;
}

struct Case {
    const char* name;
    std::vector<int> leftOut;
    std::vector<int> writes;
    std::vector<int> checks;
    int finalId;
    std::uint32_t finalRate;
};

TEST(PlanChoice, LeftOutItemsAreNeitherWrittenNorCheckedAndTheDeviceStaysWhereItIs) {
    // Without the ID write (7) the final ID falls back to the target's 1 while the rate still
    // becomes 1000000; without the rate write (8) it is the other way round. The torque pair at 64
    // goes once no write is left between its halves, and naming 64 itself changes nothing.
    const std::vector<Case> cases{
        {"nothing left out", {}, {64, 5, 17, 7, 8, 64}, {5, 6, 7, 8, 17}, 3, 1000000},
        {"one setting", {17}, {64, 5, 7, 8, 64}, {5, 6, 7, 8}, 3, 1000000},
        {"the ID", {7}, {64, 5, 17, 8, 64}, {5, 6, 8, 17}, 1, 1000000},
        {"the rate", {8}, {64, 5, 17, 7, 64}, {5, 6, 7, 17}, 3, 57143},
        {"every write: no torque switching either", {5, 17, 7, 8}, {}, {6}, 1, 57143},
        {"the torque item is not the user's to leave out", {64}, {64, 5, 17, 7, 8, 64}, {5, 6, 7, 8, 17}, 3, 1000000},
    };
    const RestorePlan plan = replacementPlan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full plan is const and shared, so each case narrows the original and not the result
        // of the case before.
        const RestorePlan narrowed = WithoutItems(plan, c.leftOut);
        EXPECT_EQ(addresses(narrowed.writes), c.writes);
        EXPECT_EQ(addresses(narrowed.checks), c.checks);
        EXPECT_EQ(narrowed.finalId, c.finalId);
        EXPECT_EQ(narrowed.finalRate, c.finalRate);
        EXPECT_EQ(narrowed.targetId, 1);
    }
}

TEST(PlanChoice, ARefusedPlanStaysRefused) {
    RestorePlan plan = replacementPlan();
    plan.refusal = "Refused: another model.";
    // A refused plan carries no writes, so narrowing it must not turn it into one that looks
    // merely empty: the refusal has to survive.
    plan.writes.clear();
    const RestorePlan narrowed = WithoutItems(plan, std::vector<int>{5});
    ASSERT_TRUE(narrowed.refused());
    EXPECT_TRUE(narrowed.writes.empty());
}

}  // namespace
}  // namespace korven::ops::test
