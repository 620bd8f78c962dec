// The PRO servos (generation 3). "Operating Mode" picks what the goal means: 3 position (within the
// position limits), 4 extended position (no limits), 1 velocity, 0 torque. Positions span +-a units for
// +-180 degrees (a per model); one velocity unit is 0.002 rpm, and "Velocity Limit" is the top speed,
// also used as the profile speed of position moves when "Goal Velocity" is 0. Nothing moves while
// "Torque Enable" is off; writing a goal switches it on. Current follows the effort, the input voltage
// (0.1 V) sags with it, and the temperature rises slowly.

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"
#include "catalogue/registry/DeviceRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korven::vbus {
namespace {

constexpr int kMode = 11, kVelocityLimit = 32, kMaxPosition = 36, kMinPosition = 40, kTorque = 562,
              kGoalPosition = 596, kGoalVelocity = 600, kGoalTorque = 604, kMoving = 610, kPresent = 611,
              kPresentVelocity = 615, kCurrent = 621, kVoltage = 623, kTemperature = 625;
constexpr double kRpmPerUnit = 0.002;

class ProServo final : public Behaviour {
public:
    ProServo(std::int32_t halfRange, std::uint32_t seed) : halfRange_(halfRange), noise_(seed) {}

    void powerUp(DeviceMemory& m) override {
        position_ = m.s32(kPresent);
        m.setS32(kGoalPosition, m.s32(kPresent));
        velocity_ = 0;
        temperature_ = m.u8(kTemperature);
    }

    void afterWrite(DeviceMemory& m, int address, int length) override {
        if (Touches(address, length, kGoalPosition, 4) || Touches(address, length, kGoalVelocity, 4) ||
            Touches(address, length, kGoalTorque, 2))
            m.setU8(kTorque, 1);
    }

    void tick(DeviceMemory& m, double /*t*/, double dt) override {
        const double unitsPerVelocity = kRpmPerUnit * 6.0 * halfRange_ / 180.0;  // position units/s per unit
        const double limit = std::max<double>(1.0, m.u32(kVelocityLimit));
        const double before = position_;
        double effort = 0;
        if (m.u8(kTorque) != 0) {
            switch (m.u8(kMode)) {
            case 3:
            case 4: {
                double goal = m.s32(kGoalPosition);
                if (m.u8(kMode) == 3) goal = std::clamp<double>(goal, m.s32(kMinPosition), m.s32(kMaxPosition));
                const double requested = std::fabs(static_cast<double>(m.s32(kGoalVelocity)));
                const double profile = requested > 0 ? std::min(requested, limit) : limit;
                position_ = StepToward(position_, goal, profile * unitsPerVelocity, dt);
                velocity_ = dt > 0 ? (position_ - before) / dt / unitsPerVelocity : 0.0;
                effort = 0.1 + 0.5 * std::fabs(velocity_) / limit;
                break;
            }
            case 1: {
                const double goal = std::clamp<double>(m.s32(kGoalVelocity), -limit, limit);
                velocity_ = StepToward(velocity_, goal, limit * 2.0, dt);  // reaches any speed within 0.5 s
                position_ += velocity_ * unitsPerVelocity * dt;
                effort = 0.1 + 0.5 * std::fabs(velocity_) / limit;
                break;
            }
            case 0: {
                const double torque = m.s16(kGoalTorque);
                velocity_ = Settle(velocity_, std::clamp(torque * 20.0, -limit, limit), 0.3, dt);
                position_ += velocity_ * unitsPerVelocity * dt;
                effort = std::min(1.0, std::fabs(torque) / 1000.0);
                break;
            }
            default:
                velocity_ = 0;
                break;
            }
        } else {
            velocity_ = 0;
        }
        constexpr double kMax = std::numeric_limits<std::int32_t>::max();
        position_ = std::clamp(position_, -kMax, kMax);
        m.setS32(kPresent, static_cast<std::int32_t>(std::lround(position_)));
        m.setS32(kPresentVelocity, static_cast<std::int32_t>(std::lround(velocity_)));
        const double sign = velocity_ < 0 ? -1.0 : 1.0;
        m.setS16(kCurrent, static_cast<std::int16_t>(std::lround(sign * effort * 620.0 + 4 * noise_.symmetric())));
        m.setU8(kMoving, std::fabs(velocity_) > 0.5 ? 1 : 0);
        phase_ += dt;
        const double volts = 240.0 + 2.0 * std::sin(phase_ / 9.0) - 6.0 * effort + noise_.symmetric();
        m.setU16(kVoltage, static_cast<std::uint16_t>(std::lround(volts)));
        temperature_ = Settle(temperature_, 30.0 + 20.0 * effort, 120.0, dt);
        m.setU8(kTemperature, static_cast<std::uint8_t>(std::lround(temperature_)));
    }

private:
    double halfRange_;
    Noise noise_;
    double position_ = 0;
    double velocity_ = 0;  // velocity units
    double temperature_ = 30;
    double phase_ = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeProServo(std::uint16_t model, std::uint32_t seed) {
    return std::make_unique<ProServo>(DeviceOf(3, model).proHalfRange.value_or(250950), seed);
}

}  // namespace korven::vbus
