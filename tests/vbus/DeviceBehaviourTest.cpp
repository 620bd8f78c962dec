// Simulated devices stepped directly: factory images, restarts and resets, and the live values the
// monitor windows show.

#include "vbus/devices/DemoSet.h"
#include "vbus/devices/SimDevice.h"
#include "catalogue/selection/Selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace korven::vbus::test {
namespace {

// Steps a device by `seconds` in 10 ms ticks.
void Advance(SimDevice& d, double seconds) {
    // Rounding matters because products such as 0.29 * 100 come out just below the whole number,
    // and cutting them off would lose a tick.
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 100)); ++i) d.tick(0.01);
}

// Stores the low byte first. Negative values go in as two's complement: -3000 is 0xF448 and is
// written as 0x48, 0xF4.
void Write16(SimDevice& d, int address, int value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    d.write(address, bytes);
}

void Write8(SimDevice& d, int address, int value) {
    const std::uint8_t byte[1] = {static_cast<std::uint8_t>(value)};
    d.write(address, byte);
}

TEST(SimDevice, DemoDevicesCarryTheirModelsFullTableAndIdentity) {
    for (const DeviceEntry& entry : DemoDevices()) {
        SimDevice d(entry);
        const auto& m = d.memory();
        // Generation 3 tables hold the ID in row 7, the others in row 3; the baud code follows
        // directly in both.
        const int idRow = entry.generation == 3 ? 7 : 3;
        EXPECT_EQ(m.size(), SourceTableFor(entry.generation, entry.model).size()) << entry.model;
        EXPECT_EQ(m.u16(0), entry.model);
        EXPECT_EQ(m.u8(idRow), entry.id) << entry.model;
        EXPECT_EQ(m.u8(idRow + 1), entry.baudCode) << entry.model;
        EXPECT_NE(d.firmware(), 0) << entry.model;
    }
}

TEST(SimDevice, FactoryResetTakesTheModelsFactoryIdentity) {
    struct Case {
        DeviceEntry entry;
        int id;
        int baudCode;
    };
    // Each entry is model, ID, baud code and generation, and starts with ID 9, which is no model's
    // factory ID here. A code has no meaning without its model: 1 is 1000000 bit/s for the AX-12
    // but 57600 for the PRO servo.
    const Case cases[] = {
        {{12, 9, 34, 1, {}}, 1, 1},       // AX-12: 1 at 1000000
        {{29, 9, 1, 1, {}}, 1, 34},       // MX-28: 1 at 57143
        {{13, 9, 34, 1, {}}, 100, 1},     // AX-S1: 100 at 1000000
        {{16388, 9, 1, 1, {}}, 0, 34},    // SONAR3: 0 at 57143
        {{16432, 9, 1, 1, {}}, 1, 4},     // servo module: 1 at 400000
        {{350, 9, 1, 2, {}}, 1, 3},       // XL-320: 1 at 1000000
        {{20531, 9, 1, 3, {}}, 200, 3},   // THERMCAM: 200 at 1000000
        {{20533, 9, 3, 3, {}}, 100, 1},   // NAVCUBE2: 100 at 57600
        {{35072, 9, 3, 3, {}}, 1, 1},     // PRO: 1 at 57600
    };
    for (const Case& c : cases) {
        SimDevice d(c.entry);
        // The reset and the change of identity are separate steps, which lets a reply to the reset
        // still go out under the old ID. Until adoptIdentity() is called, id() keeps returning 9.
        d.factoryReset(ResetScope::All);
        EXPECT_EQ(d.id(), 9) << "identity changes only once adopted";
        d.adoptIdentity();
        EXPECT_EQ(d.id(), c.id) << c.entry.model;
        EXPECT_EQ(d.baudCode(), c.baudCode) << c.entry.model;
    }
}

TEST(SimDevice, RestartKeepsPresentValuesAndEeprom) {
    SimDevice ax({12, 1, 1, 1, {}});
    // Moves the servo away from its starting position of 512, so that a restart that put the
    // position back would be noticed.
    Write16(ax, 30, 300);
    Advance(ax, 1.0);
    Write8(ax, 5, 20);
    ax.restart();
    EXPECT_EQ(ax.memory().u16(36), 300) << "present position continues";
    EXPECT_EQ(ax.memory().u16(30), 300) << "goal restarts at the present position";
    EXPECT_EQ(ax.memory().u8(24), 0) << "torque off again";
    EXPECT_EQ(ax.memory().u8(5), 20);
    // Time passes again to show that no goal left from before the restart pulls the servo away.
    Advance(ax, 0.5);
    EXPECT_EQ(ax.memory().u16(36), 300);
}

TEST(ServoBehaviour, JointModeMovesToTheGoalAtTheMovingSpeed) {
    SimDevice ax({12, 1, 1, 1, {}});
    Write16(ax, 32, 100);  // 11.4 rpm: 233 units per second
    Write16(ax, 30, 812);
    // This tick and the 50 that follow make 0.51 s. At 233.4 units per second the servo covers
    // about 119 units and should stand near 631.
    ax.tick(0.01);
    Advance(ax, 0.5);
    const auto& m = ax.memory();
    EXPECT_EQ(m.u8(24), 1);
    EXPECT_NEAR(m.u16(36), 512 + 0.51 * 233.4, 3);
    // The low ten bits hold the speed and bit 10, worth 1024, the direction.
    EXPECT_EQ(m.u16(38) & 1023, 100);
    EXPECT_EQ(m.u16(38) & 1024, 0) << "rising position: counter-clockwise";
    EXPECT_EQ(m.u8(46), 1);
    EXPECT_GT(m.u16(40) & 1023, 0);
    // About 181 units remain, which take 0.8 s at this speed, so the servo has arrived and must
    // report standstill.
    Advance(ax, 1.5);
    EXPECT_EQ(m.u16(36), 812);
    EXPECT_EQ(m.u8(46), 0);
    EXPECT_EQ(m.u16(38), 0);
}

TEST(ServoBehaviour, GoalOutsideTheAngleLimitsStopsAtTheLimit) {
    SimDevice ax({12, 1, 1, 1, {}});
    Write16(ax, 8, 600);  // CCW limit
    Write16(ax, 30, 1000);
    Advance(ax, 2.0);
    EXPECT_EQ(ax.memory().u16(36), 600);
}

TEST(ServoBehaviour, NothingMovesWithTorqueOff) {
    SimDevice ax({12, 1, 1, 1, {}});
    Write16(ax, 30, 900);
    // This has to follow the goal, because writing a goal switches the torque on.
    Write8(ax, 24, 0);
    Advance(ax, 1.0);
    EXPECT_EQ(ax.memory().u16(36), 512);
    EXPECT_EQ(ax.memory().u16(40), 0);
}

TEST(ServoBehaviour, WheelModeTurnsAndWraps) {
    SimDevice ax({12, 1, 1, 1, {}});
    Write16(ax, 8, 0);               // both limits 0: wheel
    Write8(ax, 24, 1);
    // Bit 10 sets the direction and 500 is the speed, so the register reads 1524.
    Write16(ax, 32, 1024 + 500);     // clockwise, 57 rpm
    std::set<int> seen;
    for (int i = 0; i < 100; ++i) {
        ax.tick(0.01);
        seen.insert(ax.memory().u16(36));
        EXPECT_EQ(ax.memory().u16(38), 1024 + 500);
    }
    EXPECT_GT(seen.size(), 50U);
    // The position starts at 512 and falls, so a value above 900 can only be reached by passing 0.
    // Either sighting proves the wrap, as a tick may step over 0 itself.
    EXPECT_TRUE(seen.count(0) != 0 || *seen.rbegin() > 900) << "a full turn passes the wrap";
}

TEST(ServoBehaviour, MultiTurnTakesSignedGoals) {
    SimDevice mx({29, 1, 34, 1, {}});
    // Both limits at 4095 select the multi-turn mode, in which the position is a signed number
    // that may lie beyond one turn.
    Write16(mx, 6, 4095);
    Write16(mx, 8, 4095);
    Write16(mx, 30, static_cast<std::uint16_t>(-3000));
    Advance(mx, 3.0);
    EXPECT_EQ(mx.memory().s16(36), -3000);
    EXPECT_NE(mx.memory().u16(68), 0);
}

TEST(ServoBehaviour, XL320WheelModeFromControlMode) {
    SimDevice xl({350, 1, 3, 2, {}});
    // Here row 11 selects the wheel mode, not the angle limits. The live rows also differ from the
    // AX-12's: position in 37, speed in 39, voltage in 45.
    Write8(xl, 11, 1);
    Write8(xl, 24, 1);
    Write16(xl, 32, 200);
    const int before = xl.memory().u16(37);
    Advance(xl, 0.2);
    EXPECT_NE(xl.memory().u16(37), before);
    EXPECT_EQ(xl.memory().u16(39), 200);
    EXPECT_GT(xl.memory().u8(45), 60);  // about 7.4 V
}

TEST(ServoBehaviour, ProServoPositionAndVelocityModes) {
    SimDevice pro({54024, 1, 3, 3, {}});
    // Positions of this servo take four bytes, low byte first: 0x2710 is 10000. Writing the goal
    // also switches on the torque in row 562.
    const std::uint8_t goal[4] = {0x10, 0x27, 0, 0};  // 10000
    pro.write(596, goal);
    Advance(pro, 3.0);
    EXPECT_EQ(pro.memory().s32(611), 10000);
    EXPECT_EQ(pro.memory().u8(562), 1);

    Write8(pro, 11, 1);  // velocity mode
    // As a signed 32-bit number 0xFFFFFC18 is -1000, so the position must fall below the 10000
    // reached before.
    const std::uint8_t velocity[4] = {0x18, 0xFC, 0xFF, 0xFF};  // -1000
    pro.write(600, velocity);
    Advance(pro, 1.0);
    EXPECT_EQ(pro.memory().s32(615), -1000);
    EXPECT_LT(pro.memory().s32(611), 10000);
    EXPECT_NEAR(pro.memory().u16(623), 240, 10);
}

TEST(SensorBehaviour, AXS1ReadingsChangeAndClapsAreCounted) {
    SimDevice s({13, 100, 1, 1, {}});
    Advance(s, 0.1);
    const int ir = s.memory().u8(26);
    const int light = s.memory().u8(30);
    // Together with the first tenth this makes 4.6 s, within which at least one clap must fall.
    Advance(s, 4.5);
    EXPECT_NE(s.memory().u8(26), ir);
    EXPECT_NE(s.memory().u8(30), light);
    EXPECT_GE(s.memory().u8(37), 1) << "sound detected count";
    EXPECT_GT(s.memory().u8(36), 127) << "max hold";
}

TEST(SensorBehaviour, SonarDistanceWanders) {
    SimDevice s({16388, 0, 34, 1, {}});
    // Checked before any tick, so the copy must already be there when the device is created.
    EXPECT_EQ(s.memory().u16(36), s.memory().u16(16)) << "RAM copy of the detect level";
    std::set<int> distances;
    // Thirty samples over six seconds; more than ten different distances rule out a constant or a
    // mere switch between two values.
    for (int i = 0; i < 30; ++i) {
        Advance(s, 0.2);
        const int d = s.memory().u16(42);
        EXPECT_LE(d, 9999);
        EXPECT_EQ(s.memory().u16(44), d);
        distances.insert(d);
    }
    EXPECT_GT(distances.size(), 10U);
}

TEST(ModuleBehaviour, IoBox2AnalogueAndDigitalLinesChange) {
    SimDevice io({16416, 200, 1, 1, {}});
    Advance(io, 0.1);
    const int adv0 = io.memory().u16(56);
    Advance(io, 1.3);
    EXPECT_NE(io.memory().u16(56), adv0);
    // Every input and output line toggles within the two seconds the IO monitor shows.
    unsigned inSeen[2] = {0, 0}, outSeen[2] = {0, 0};
    for (int k = 0; k < 200; ++k) {
        io.tick(0.01);
        const unsigned in = io.memory().u16(54), out = io.memory().u16(52);
        // Index 0 collects the lines seen low and index 1 those seen high. Both must end as 0xFFF,
        // meaning that each of the 12 lines took both states.
        inSeen[0] |= ~in & 0xFFFU, inSeen[1] |= in;
        outSeen[0] |= ~out & 0xFFFU, outSeen[1] |= out;
        for (int i = 0; i < 12; ++i) EXPECT_LE(io.memory().u16(56 + 2 * i), 4095);
    }
    EXPECT_EQ(inSeen[0], 0xFFFU);
    EXPECT_EQ(inSeen[1], 0xFFFU);
    EXPECT_EQ(outSeen[0], 0xFFFU);
    EXPECT_EQ(outSeen[1], 0xFFFU);
    // 0xA00 sets bits 9 and 11. From this write on the module must leave the outputs alone, and
    // the input row reads the same levels back on pins 8 to 11.
    Write16(io, 52, 0xA00);  // outputs 9 and 11 (pins 8..11 are outputs); the host now owns "OUT"
    Advance(io, 1.0);
    EXPECT_EQ(io.memory().u16(52), 0xA00);
    EXPECT_EQ(io.memory().u16(54) & 0xF00, 0xA00);
    io.restart();
    Advance(io, 2.0);
    EXPECT_NE(io.memory().u16(52), 0xA00) << "after a restart the module's program drives the outputs again";
}

TEST(ModuleBehaviour, ImuReportsARotatingUnitQuaternionOrAngles) {
    for (const DeviceEntry entry : {DeviceEntry{20532, 100, 1, 1, {}}, DeviceEntry{20533, 100, 1, 3, {}}}) {
        SimDevice imu(entry);
        // In the generation 3 model these rows lie 4 higher, so the quaternion starts at 20
        // instead of 16.
        const int s = entry.generation == 3 ? 4 : 0;
        Advance(imu, 0.5);
        // A reference, so later reads see new values, whereas x, y, z and w keep those from the
        // first half second.
        const auto& m = imu.memory();
        const auto q = [&](int a) { return static_cast<double>(m.f32(a + s)); };
        const double x = q(16), y = q(20), z = q(24), w = q(28);
        EXPECT_NEAR(x * x + y * y + z * z + w * w, 1.0, 1e-5);
        Advance(imu, 0.5);
        EXPECT_NE(m.f32(28 + s), static_cast<float>(w));
        // The length of the acceleration vector is 2048 for 1 g whatever the attitude; the
        // tolerance of 3 absorbs rounding to whole numbers.
        EXPECT_NEAR(std::hypot(m.s16(42 + s), m.s16(44 + s), m.s16(46 + s)), 2048, 3) << "1 g";
        // In this mode three angles replace the quaternion, so the fourth number must be 0.
        Write8(imu, 7 + s, 1);  // HPR
        imu.tick(0.01);
        EXPECT_EQ(m.f32(28 + s), 0.0F);
        EXPECT_LE(std::fabs(m.f32(16 + s)), 1.6F);
    }
}

TEST(ModuleBehaviour, ThermalCameraShowsAMovingWarmRegion) {
    SimDevice cam({20531, 200, 3, 3, {}});
    // Returns the highest pixel value and its index; among equal pixels the first wins. The last
    // of the 4800 pixels is in row 24 + 2 * 4799 = 9622.
    auto hottest = [&] {
        int best = 0, at = 0;
        for (int k = 0; k < 4800; ++k) {
            const int v = cam.memory().u16(24 + 2 * k);
            if (v > best) best = v, at = k;
        }
        return std::pair{best, at};
    };
    cam.tick(0.01);
    const auto [peak, where] = hottest();
    int coldest = 65535;
    for (int k = 0; k < 4800; ++k) coldest = std::min<int>(coldest, cam.memory().u16(24 + 2 * k));
    EXPECT_GT(peak - coldest, 500);
    Advance(cam, 1.0);
    // The index of the peak is compared, not its value, since a moving region may stay equally
    // warm.
    EXPECT_NE(hottest().second, where);
    // Temperatures are stored in hundredths of a degree, so 2950 stands for 29.5.
    EXPECT_NEAR(cam.memory().s16(20) / 100.0, 29.5, 2.0);
    EXPECT_NEAR(cam.memory().s16(22) / 100.0, 30.1, 2.0);
}

}  // namespace
}  // namespace korven::vbus::test
