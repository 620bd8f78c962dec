// The servo modules 16432..16434: positions in 0.1 degree (0..3600), "Enable Control" 1 drives the
// servo (0 lets it run free, 2 brakes), and the goal is reached in "Transition Time" milliseconds or, when
// that is 0, at the top speed of 360 degrees per second. Present speed is reported in 0.01 degree per ms
// (the row's 0.1 gain shows 0.1-degree units per ms), load in 0.1 %, plus voltage and temperature.

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace korven::vbus {
namespace {

constexpr int kCcwLimit = 6, kCwLimit = 8, kEnable = 21, kGoal = 34, kTransition = 36, kPresent = 40,
              kSpeed = 42, kLoad = 44, kVoltage = 46, kTemperature = 47, kRaw = 52;
constexpr double kTopRate = 3600.0;  // 0.1-degree units per second

class ServoModule final : public Behaviour {
public:
    explicit ServoModule(std::uint32_t seed) : noise_(seed) {}

    void powerUp(DeviceMemory& m) override {
        position_ = m.u16(kPresent);
        m.setU16(kGoal, m.u16(kPresent));
        temperature_ = m.u8(kTemperature);
        rate_ = kTopRate;
    }

    void afterWrite(DeviceMemory& m, int address, int length) override {
        if (Touches(address, length, kGoal, 2) || Touches(address, length, kTransition, 2)) {
            const double distance = std::fabs(m.u16(kGoal) - position_);
            const int ms = m.u16(kTransition);
            rate_ = ms > 0 ? std::max(distance * 1000.0 / ms, 1.0) : kTopRate;
        }
    }

    void tick(DeviceMemory& m, double /*t*/, double dt) override {
        const double before = position_;
        if (m.u8(kEnable) == 1) {
            const double lo = std::min(m.u16(kCwLimit), m.u16(kCcwLimit));
            const double hi = std::max(m.u16(kCwLimit), m.u16(kCcwLimit));
            const double goal = std::clamp<double>(m.u16(kGoal), lo, hi);
            position_ = StepToward(position_, goal, std::min(rate_, kTopRate), dt);
        }
        const double velocity = dt > 0 ? (position_ - before) / dt : 0.0;  // 0.1 degree per second
        m.setU16(kPresent, static_cast<std::uint16_t>(std::lround(position_)));
        m.setU16(kRaw, static_cast<std::uint16_t>(std::lround(position_ * 4095.0 / 3600.0)));
        m.setS16(kSpeed, static_cast<std::int16_t>(std::lround(velocity / 100.0)));
        const double load = m.u8(kEnable) == 1 ? 50.0 + 300.0 * std::fabs(velocity) / kTopRate : 0.0;
        m.setS16(kLoad, static_cast<std::int16_t>(std::lround((velocity < 0 ? -load : load) + 5 * noise_.symmetric())));
        m.setU8(kVoltage, static_cast<std::uint8_t>(std::lround(74 + noise_.symmetric())));
        temperature_ = Settle(temperature_, 30.0 + load / 40.0, 90.0, dt);
        m.setU8(kTemperature, static_cast<std::uint8_t>(std::lround(temperature_)));
    }

private:
    Noise noise_;
    double position_ = 1800;
    double rate_ = kTopRate;
    double temperature_ = 30;
};

}  // namespace

std::unique_ptr<Behaviour> MakeServoModule(std::uint32_t seed) { return std::make_unique<ServoModule>(seed); }

}  // namespace korven::vbus
