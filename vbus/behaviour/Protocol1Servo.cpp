// Servos with the classic register layout: the AX, RX, DX, EX and MX series (generation 1) and the
// XL-320 (generation 2, same rows shifted at the end of the table).
//
// Modes: the XL-320 takes its mode from "Control Mode" (1 wheel, 2 joint); the others from the angle
// limits (both 0: wheel; both 4095 on an MX: multi-turn; CW < CCW: joint; otherwise the servo holds).
// Joint: the present position moves toward the goal (clamped into the angle limits) at the moving speed
// (0.114 rpm per unit; 0 means the servo's top speed). Wheel: the moving speed is a sign-magnitude word
// (bit 10 set = clockwise, falling positions) and the position wraps around. Multi-turn: signed goals
// within +-28672. Nothing moves while the torque is off; writing a goal position switches it on, as the
// real servos do. Load follows motion, voltage sags a little under load, temperature rises slowly. Above its
// Highest Limit Temperature a generation-1 servo reports overheating in every status packet, and drops its
// torque when Alarm Shutdown says so.

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"
#include "vbus/devices/FactoryValues.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korven::vbus {
namespace {

struct ServoRows {
    int cw, ccw, torque, goal, speed, present, presentSpeed, load, voltage, temperature, moving;
    int controlMode;  // -1: mode from the angle limits
    int current;      // -1: no current sensor
    int currentZero;
    // Protocol 1.0 alarms: the temperature limit and Alarm Shutdown (-1: the servo reports no alarm bits).
    int temperatureLimit = -1;
    int alarmShutdown = -1;
};

struct ServoShape {
    int positionMax;
    double degreesPerUnit;
    bool multiTurnCapable;
    double topRpm;  // no-load speed
};

constexpr double kRpmPerUnit = 0.114;
constexpr int kMultiTurnLimit = 28672;

enum class Mode { Hold, Joint, Wheel, MultiTurn };

class Protocol1Servo final : public Behaviour {
public:
    Protocol1Servo(ServoRows rows, ServoShape shape, int nominalVoltage, std::uint32_t seed)
        : r_(rows), s_(shape), nominalVoltage_(nominalVoltage), noise_(seed) {}

    void powerUp(DeviceMemory& m) override {
        mode_ = modeOf(m);
        position_ = mode_ == Mode::MultiTurn ? m.s16(r_.present) : m.u16(r_.present);
        m.setU16(r_.goal, m.u16(r_.present));
        velocity_ = 0;
        temperature_ = m.u8(r_.temperature);
        publish(m, 0.0);
    }

    void afterWrite(DeviceMemory& m, int address, int length) override {
        if (Touches(address, length, r_.goal, 2)) m.setU8(r_.torque, 1);
        if (Touches(address, length, r_.cw, 4) || (r_.controlMode >= 0 && Touches(address, length, r_.controlMode))) {
            const Mode next = modeOf(m);
            if (next == Mode::MultiTurn && mode_ != Mode::MultiTurn)
                position_ = static_cast<std::int16_t>(std::lround(position_));
            if (mode_ == Mode::MultiTurn && next != Mode::MultiTurn)
                position_ = std::clamp(position_, 0.0, static_cast<double>(s_.positionMax));
            mode_ = next;
        }
    }

    bool holdTemperature(DeviceMemory& m, std::optional<int> celsius) override {
        heldTemperature_ = celsius;
        if (celsius) {
            temperature_ = *celsius;
            m.setU8(r_.temperature, static_cast<std::uint8_t>(*celsius));
            if (r_.alarmShutdown >= 0 && (alarms(m) & m.u8(r_.alarmShutdown)) != 0) m.setU8(r_.torque, 0);
        }
        return true;
    }

    std::uint8_t alarms(const DeviceMemory& m) const override {
        constexpr std::uint8_t kOverheating = 0x04;
        if (r_.temperatureLimit < 0) return 0;
        return m.u8(r_.temperature) > m.u8(r_.temperatureLimit) ? kOverheating : 0;
    }

    void tick(DeviceMemory& m, double t, double dt) override {
        mode_ = modeOf(m);
        if (r_.alarmShutdown >= 0 && (alarms(m) & m.u8(r_.alarmShutdown)) != 0) m.setU8(r_.torque, 0);
        const bool torqueOn = m.u8(r_.torque) != 0;
        const double unitsPerRpm = 6.0 / s_.degreesPerUnit;  // rpm -> position units per second
        const double before = position_;
        double goal = position_;
        if (torqueOn) {
            switch (mode_) {
            case Mode::Joint: {
                goal = std::clamp<double>(m.u16(r_.goal), m.u16(r_.cw), m.u16(r_.ccw));
                position_ = StepToward(position_, goal, jointRpm(m) * unitsPerRpm, dt);
                break;
            }
            case Mode::MultiTurn: {
                goal = std::clamp<double>(m.s16(r_.goal), -kMultiTurnLimit, kMultiTurnLimit);
                position_ = StepToward(position_, goal, jointRpm(m) * unitsPerRpm, dt);
                break;
            }
            case Mode::Wheel: {
                const int command = DecodeSignMagnitude11(m.u16(r_.speed));
                const double rpm = std::clamp(command * kRpmPerUnit, -s_.topRpm, s_.topRpm);
                const double span = s_.positionMax + 1.0;
                position_ = std::fmod(position_ + rpm * unitsPerRpm * dt + span, span);
                goal = position_;
                velocity_ = rpm * unitsPerRpm;
                break;
            }
            case Mode::Hold:
                break;
            }
        }
        if (mode_ != Mode::Wheel || !torqueOn) velocity_ = dt > 0 ? (position_ - before) / dt : 0.0;
        moving_ = torqueOn && (std::fabs(velocity_) > 0.0 || std::fabs(goal - position_) > 0.5);
        (void)t;
        publish(m, dt);
    }

private:
    Mode modeOf(const DeviceMemory& m) const {
        if (r_.controlMode >= 0) return m.u8(r_.controlMode) == 1 ? Mode::Wheel : Mode::Joint;
        const int cw = m.u16(r_.cw);
        const int ccw = m.u16(r_.ccw);
        if (cw == 0 && ccw == 0) return Mode::Wheel;
        if (s_.multiTurnCapable && cw == 4095 && ccw == 4095) return Mode::MultiTurn;
        return cw < ccw ? Mode::Joint : Mode::Hold;
    }

    double jointRpm(const DeviceMemory& m) const {
        const int setting = m.u16(r_.speed) & 1023;
        return setting == 0 ? s_.topRpm : std::min(setting * kRpmPerUnit, s_.topRpm);
    }

    void publish(DeviceMemory& m, double dt) {
        const bool torqueOn = m.u8(r_.torque) != 0;
        if (mode_ == Mode::MultiTurn)
            m.setS16(r_.present, static_cast<std::int16_t>(std::lround(position_)));
        else
            m.setU16(r_.present,
                     static_cast<std::uint16_t>(std::clamp<long>(std::lround(position_), 0, s_.positionMax)));

        const double rpm = velocity_ * s_.degreesPerUnit / 6.0;
        m.setU16(r_.presentSpeed, EncodeSignMagnitude11(static_cast<int>(std::lround(rpm / kRpmPerUnit))));

        // Load in 0.1 % of the maximum torque: a holding share plus a share that grows with speed,
        // in the direction of motion.
        const double speedShare = std::min(1.0, std::fabs(rpm) / s_.topRpm);
        const double load = torqueOn ? 40.0 + 260.0 * speedShare + 6.0 * noise_.symmetric() : 0.0;
        const int signedLoad = static_cast<int>(std::lround(velocity_ < 0 ? -load : load));
        m.setU16(r_.load, EncodeSignMagnitude11(signedLoad));
        if (r_.current >= 0) {
            const double unitsPerLoad = r_.currentZero == 2048 ? 0.25 : 0.1;
            m.setU16(r_.current, static_cast<std::uint16_t>(r_.currentZero + std::lround(signedLoad * unitsPerLoad)));
        }

        phase_ += dt;
        const double sag = 3.0 * load / 1023.0;
        const double volts = nominalVoltage_ + 1.5 * std::sin(phase_ / 7.0) - sag + 0.5 * noise_.symmetric();
        m.setU8(r_.voltage, static_cast<std::uint8_t>(std::clamp<long>(std::lround(volts), 0, 255)));
        temperature_ = heldTemperature_ ? static_cast<double>(*heldTemperature_)
                                        : Settle(temperature_, 32.0 + 18.0 * load / 1023.0, 90.0, dt);
        m.setU8(r_.temperature, static_cast<std::uint8_t>(std::lround(temperature_)));
        m.setU8(r_.moving, moving_ ? 1 : 0);
    }

    ServoRows r_;
    ServoShape s_;
    int nominalVoltage_;
    Noise noise_;
    Mode mode_ = Mode::Joint;
    double position_ = 0;
    double velocity_ = 0;  // position units per second
    double temperature_ = 32;
    std::optional<int> heldTemperature_;  // held from outside
    double phase_ = 0;
    bool moving_ = false;
};

}  // namespace

std::unique_ptr<Behaviour> MakeProtocol1Servo(int generation, std::uint16_t model, std::uint32_t seed) {
    const int volts = NominalVoltageTenths(generation, model);
    if (generation == 2)  // XL-320
        return std::make_unique<Protocol1Servo>(ServoRows{6, 8, 24, 30, 32, 37, 39, 41, 45, 46, 49, 11, -1, 0},
                                                ServoShape{1023, 300.0 / 1023.0, false, 114.0}, volts, seed);
    const ServoRows classic{6, 8, 24, 30, 32, 36, 38, 40, 42, 43, 46, -1, -1, 0, 11, 18};
    switch (model) {
    case 107: {
        ServoRows rows = classic;
        rows.current = 56;
        rows.currentZero = 512;
        return std::make_unique<Protocol1Servo>(rows, ServoShape{4095, 250.92 / 4095.0, false, 45.0}, volts, seed);
    }
    case 29:
    case 310:
    case 320:
    case 360: {
        ServoRows rows = classic;
        if (model != 360) {
            rows.current = 68;
            rows.currentZero = 2048;
        }
        const double top = model == 360 ? 470.0 : model == 320 ? 45.0 : 60.0;
        return std::make_unique<Protocol1Servo>(rows, ServoShape{4095, 360.0 / 4095.0, true, top}, volts, seed);
    }
    default:
        return std::make_unique<Protocol1Servo>(classic, ServoShape{1023, 300.0 / 1023.0, false, 60.0}, volts, seed);
    }
}

}  // namespace korven::vbus
