// The operating modes and motion profiles of a simulated Protocol 2.0 servo, stepped by hand (10 ms ticks)
// so that time is exact: an XM430-W350, whose table has every mode, and the P series' two-sided turn.

#include "vbus/devices/SimDevice.h"

#include "catalogue/servo/ServoFacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace korven::vbus::test {
namespace {

constexpr std::uint16_t kXM430 = 1020;
constexpr std::uint16_t kH54P = 2010;

class Servo {
public:
    // The model number must be one that FindServoModel() knows, as the result is dereferenced
    // without a check.
    explicit Servo(std::uint16_t model) : device_({model, 1, 3, 3, {}}), model_(*FindServoModel(model)) {}

    // Writes the item low byte first through the device's own write(), so its rules apply. The
    // outcome is not passed on: a refused write shows just in a later get(). That is why the tests
    // set Operating Mode and Drive Mode while torque is off.
    void set(std::string_view caption, std::int64_t value) {
        const ServoItem& i = item(caption);
        std::vector<std::uint8_t> bytes;
        for (int b = 0; b < i.size; ++b) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * b)));
        device_.write(i.address, bytes);
    }
    std::int64_t get(std::string_view caption) const {
        const auto all = device_.memory().all();
        // Decodes the item from the whole table. An item without a value gives -999999, far
        // outside the values the tests expect.
        return ServoItemValue(item(caption), all.data(), all.size()).value_or(-999999);
    }
    void run(double seconds) {
        // Rounded to whole ticks, because a product such as 0.29 * 100 comes out slightly below 29
        // and plain truncation would lose a tick.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 100)); ++i) device_.tick(0.01);
    }
    const ServoItem& item(std::string_view caption) const {
        const ServoItem* i = model_.find(caption);
        if (i == nullptr) throw std::runtime_error("no item " + std::string(caption));
        return *i;
    }

private:
    SimDevice device_;
    const ServoModel& model_;
};

TEST(ServoModes, EachModeDrivesTheMotorFromItsGoal) {
    struct Case {
        const char* what;
        int mode;
        // Written in this order after torque is on, so Goal Current is in place before the
        // position goal starts a move.
        std::vector<std::pair<const char*, std::int64_t>> goals;
        double seconds;
        std::int64_t position;    // expected Present Position, or 0: only its direction
        int direction;            // sign of the motion
        const char* shown;        // an item that shows the goal
        std::int64_t shownValue;
    };
    const Case cases[] = {
        {"position", 3, {{"Goal Position", 3000}}, 2.0, 3000, +1, "Moving", 0},
        {"extended position: three turns on", 4, {{"Goal Position", 2048 + 3 * 4096}}, 4.0, 2048 + 3 * 4096, +1, "Moving", 0},
        {"current-based position within Goal Current", 5, {{"Goal Current", 100}, {"Goal Position", -4096}}, 4.0, -4096, -1,
         "Goal Current", 100},
        {"velocity", 1, {{"Goal Velocity", 100}}, 1.0, 0, +1, "Present Velocity", 100},
        {"current", 0, {{"Goal Current", -300}}, 1.0, 0, -1, "Present Current", -300},
        {"PWM", 16, {{"Goal PWM", 400}}, 1.0, 0, +1, "Present PWM", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Servo s(kXM430);
        s.set("Operating Mode", c.mode);
        // Five ticks with torque off let the device take up the new mode before the start position
        // is read.
        s.run(0.05);
        const std::int64_t start = s.get("Present Position");
        s.set("Torque Enable", 1);
        for (const auto& [caption, value] : c.goals) s.set(caption, value);
        s.run(c.seconds);
        const std::int64_t end = s.get("Present Position");
        if (c.position != 0) {
            EXPECT_EQ(end, c.position);
        }
        // Reduces the move to its sign, so standing still gives 0 and fails in each of these
        // cases.
        EXPECT_EQ(end > start ? 1 : end < start ? -1 : 0, c.direction);
        const std::int64_t shown = s.get(c.shown);
        EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(c.shownValue), 2.5) << c.shown;
    }
}

TEST(ServoModes, CurrentBasedPositionHoldsWithoutGoalCurrentAndCapsTheCurrent) {
    Servo s(kXM430);
    s.set("Operating Mode", 5);
    s.set("Torque Enable", 1);
    s.set("Goal Current", 0);
    s.set("Goal Position", 4000);
    s.run(0.5);
    // With a current goal of 0 the motor may not push, so it stays at 2048 although the position
    // goal is 4000.
    EXPECT_EQ(s.get("Present Position"), 2048);
    s.set("Goal Current", 40);
    s.run(0.05);
    EXPECT_GT(s.get("Present Position"), 2048);
    // The goal of 40 plus a margin of 2, compared without its sign.
    EXPECT_LE(std::abs(s.get("Present Current")), 42);
}

TEST(ServoModes, VelocityProfileRampsAndLimitsTheSpeed) {
    Servo s(kXM430);
    s.set("Torque Enable", 1);
    s.set("Profile Velocity", 50);
    s.set("Profile Acceleration", 10);  // 2146 rev/min^2: 50 units (11.45 rev/min) take 0.32 s
    s.set("Goal Position", 4000);
    // About a third of the 0.32 s ramp, so the speed should be near 16 units.
    s.run(0.1);
    const std::int64_t early = s.get("Present Velocity");
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 50) << "still ramping up";
    // 0.5 s in all: past the ramp, and well before the end. The 1952 pulses take about 2.8 s at
    // this profile.
    s.run(0.4);
    EXPECT_EQ(s.get("Present Velocity"), 50) << "cruising at the profile velocity";
    // The mask takes bits 1, 4 and 5 together, and all three have to be set.
    EXPECT_EQ(s.get("Moving Status") & 0x32, 0x32) << "profile under way, trapezoidal";
    s.run(5.0);
    EXPECT_EQ(s.get("Present Position"), 4000);
    EXPECT_EQ(s.get("Present Velocity"), 0);
    EXPECT_EQ(s.get("Moving Status") & 0x01, 0x01);
}

TEST(ServoModes, TimeBasedProfileTakesTheGivenTime) {
    Servo s(kXM430);
    s.set("Drive Mode", 0x04);
    s.set("Torque Enable", 1);
    s.set("Profile Velocity", 1000);     // the whole move: 1 s
    s.set("Profile Acceleration", 200);  // each ramp: 0.2 s
    s.set("Goal Position", 2048 + 1000);
    s.run(0.1);
    // With ramps of 0.2 s in a move of 1 s, the cruising speed is 1000 / 0.8 = 1250 pulses/s.
    // Halfway up the ramp, at 0.1 s, about 31 pulses are done, and at 0.5 s half the way, 500.
    const std::int64_t ramping = s.get("Present Position") - 2048;
    s.run(0.4);
    const std::int64_t half = s.get("Present Position") - 2048;
    EXPECT_LT(ramping, 100);
    EXPECT_GT(half, 350);
    EXPECT_LT(half, 650);
    // At 0.95 s the servo is still braking, about 8 pulses short. The next 0.1 s takes it past the
    // 1 s mark.
    s.run(0.45);
    EXPECT_LT(s.get("Present Position"), 3048) << "not before its time";
    s.run(0.1);
    EXPECT_EQ(s.get("Present Position"), 3048);
}

TEST(ServoModes, HomingOffsetTurnWrapAndGoalsThatSwitchTorqueOn) {
    Servo s(kXM430);
    s.set("Homing Offset", 1000);
    s.run(0.02);
    // The offset is added to the position: 2048 + 1000.
    EXPECT_EQ(s.get("Present Position"), 3048);

    // Extended position three turns on, then back to position mode: one turn again.
    s.set("Homing Offset", 0);
    s.set("Operating Mode", 4);
    s.set("Torque Enable", 1);
    s.set("Goal Position", 2048 + 3 * 4096);
    s.run(4.0);
    // Torque goes off first, as Operating Mode cannot be written while it is on.
    s.set("Torque Enable", 0);
    s.set("Operating Mode", 3);
    s.run(0.02);
    // The position was 2048 + 3 * 4096 = 14336. Taken back into one turn, that is 2048 again, and
    // the goal follows it.
    EXPECT_EQ(s.get("Present Position"), 2048);
    EXPECT_EQ(s.get("Goal Position"), 2048);

    // Drive Mode bit 3: a goal switches torque on; without it, it does not.
    s.set("Goal Position", 2100);
    EXPECT_EQ(s.get("Torque Enable"), 0);
    s.set("Drive Mode", 0x08);
    s.set("Goal Position", 2200);
    EXPECT_EQ(s.get("Torque Enable"), 1);

    // The P series' turn lies on both sides of 0.
    Servo p(kH54P);
    const ServoItem& limit = p.item("Max Position Limit");
    // This model starts at 0, the middle of its range, where the XM430 starts at 2048.
    EXPECT_EQ(p.get("Present Position"), 0);
    p.set("Operating Mode", 4);
    p.set("Torque Enable", 1);
    p.set("Goal Velocity", 0);
    p.set("Goal Position", *limit.max);
    p.run(5.0);
    p.set("Torque Enable", 0);
    p.set("Operating Mode", 3);
    p.run(0.02);
    const std::int64_t wrapped = p.get("Present Position");
    // Checks the range and not an exact position: back in position mode, the value must lie
    // between the negative and the positive limit, not between 0 and a full turn.
    EXPECT_GE(wrapped, -*limit.max);
    EXPECT_LE(wrapped, *limit.max);
}

}  // namespace
}  // namespace korven::vbus::test
