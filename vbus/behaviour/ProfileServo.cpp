// The Protocol 2.0 servos described by their items (the X series, the MX series on Protocol 2.0 firmware,
// the P series). Every row is found by its caption, so one behaviour serves every layout.
//
// "Operating Mode" picks what drives the motor: 3 position (goals within the position limits), 4 extended
// position and 5 current-based position (multi-turn goals; in 5 the current stays within "Goal Current"
// and a Goal Current of 0 holds), 1 velocity ("Goal Velocity"), 0 current ("Goal Current" sets the speed of
// the unloaded motor against "Current Limit"), 16 PWM ("Goal PWM" against "PWM Limit"). Position moves
// follow the profile: "Profile Velocity" and "Profile Acceleration" in their units (0: the top speed,
// "Velocity Limit", and no ramp), or with the time-based profile (Drive Mode bit 2) the whole move's time
// and its ramp time in ms. Nothing moves while "Torque Enable" is off; a goal switches torque on only where
// the Drive Mode has that bit (0x08) and it is set. Present Position is the motor's position plus "Homing
// Offset"; entering position mode brings it back into one turn. Present PWM, current or load follow the
// effort, the input voltage sags with it and the temperature rises slowly.
//
// A hardware error raised from outside sets its bit of "Hardware Error Status" (status packets then carry
// the alert bit); while "Shutdown" names a standing error, torque is off and stays off. A model without that
// item reports the fault as its "Error Code" (ErrorCodeFault.h). Only a restart (reboot) clears the status.
// The Hybrid area is kept over a restart once saved (HybridStore.h). The Y series keeps its time-based profile in "Profile Time" and "Profile Acceleration Time". Indirect data bytes show and write their mapped bytes (IndirectMap.h);
// writes are judged item by item (ItemWriteRules.h).

#include "Behaviour.h"
#include "ErrorCodeFault.h"
#include "HybridStore.h"
#include "IndirectMap.h"
#include "ItemWriteRules.h"
#include "Kinematics.h"
#include "Noise.h"
#include "vbus/devices/FactoryValues.h"

#include "catalogue/servo/ServoFacts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korven::vbus {
namespace {

constexpr std::int64_t kVelocityMode = 1, kCurrentMode = 0, kExtendedMode = 4, kCurrentPositionMode = 5,
                       kPwmMode = 16;
constexpr std::uint8_t kTimeBasedProfile = 0x04, kGoalEnablesTorque = 0x08, kStartupTorqueOn = 0x01;
constexpr std::uint8_t kInPosition = 0x01, kProfileOngoing = 0x02, kRectangular = 0x10, kTrapezoidal = 0x30;

// One item of the device, read and written with its size and sign; a missing item reads 0 and takes nothing.
class Field {
public:
    Field() = default;
    Field(const ServoModel& model, std::string_view caption) : item_(model.find(caption)) {}
    // The first of the captions the model has.
    Field(const ServoModel& model, std::string_view caption, std::string_view otherwise)
        : item_(model.find(caption) != nullptr ? model.find(caption) : model.find(otherwise)) {}

    explicit operator bool() const { return item_ != nullptr; }
    const ServoItem* item() const { return item_; }

    std::int64_t get(const DeviceMemory& m) const {
        if (item_ == nullptr) return 0;
        const auto all = m.all();
        return ServoItemValue(*item_, all.data(), all.size()).value_or(0);
    }
    void set(DeviceMemory& m, std::int64_t v) const {
        if (item_ == nullptr) return;
        const int bits = 8 * item_->size;
        const std::int64_t lo = item_->isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
        const std::int64_t hi = item_->isSigned ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
        const auto raw = static_cast<std::uint64_t>(std::clamp(v, lo, hi));
        for (int i = 0; i < item_->size; ++i) m.setU8(item_->address + i, static_cast<std::uint8_t>(raw >> (8 * i)));
    }
    bool touchedBy(int address, int length) const {
        return item_ != nullptr && Touches(address, length, item_->address, item_->size);
    }

private:
    const ServoItem* item_ = nullptr;
};

bool ListHasBit(const Field& field, std::uint32_t bit) {
    if (!field || field.item()->list == nullptr) return false;
    const auto& entries = field.item()->list->entries;
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.mask == bit; });
}

class ProfileServo final : public Behaviour {
public:
    ProfileServo(const ServoModel& model, int nominalVoltage, std::uint32_t seed)
        : indirect_(model),
          rules_(model, indirect_),
          hybrid_(model),
          noise_(seed),
          nominalVoltage_(nominalVoltage),
          torque_(model, "Torque Enable"),
          hardwareError_(model, "Hardware Error Status"),
          errorCode_(model),
          shutdown_(model, "Shutdown"),
          startup_(model, "Startup Configuration"),
          mode_(model, "Operating Mode"),
          drive_(model, "Drive Mode"),
          homing_(model, "Homing Offset"),
          movingThreshold_(model, "Moving Threshold"),
          pwmLimit_(model, "PWM Limit"),
          currentLimit_(model, "Current Limit"),
          velocityLimit_(model, "Velocity Limit"),
          maxPosition_(model, "Max Position Limit"),
          minPosition_(model, "Min Position Limit"),
          goalPwm_(model, "Goal PWM"),
          goalCurrent_(model, "Goal Current"),
          goalVelocity_(model, "Goal Velocity"),
          profileAcceleration_(model, "Profile Acceleration"),
          profileVelocity_(model, "Profile Velocity"),
          profileTime_(model, "Profile Time"),
          profileAccelerationTime_(model, "Profile Acceleration Time"),
          goalPosition_(model, "Goal Position"),
          realtimeTick_(model, "Realtime Tick"),
          moving_(model, "Moving"),
          movingStatus_(model, "Moving Status"),
          presentPwm_(model, "Present PWM"),
          presentCurrent_(model, "Present Current"),
          presentLoad_(model, "Present Load"),
          presentVelocity_(model, "Present Velocity"),
          presentPosition_(model, "Present Position"),
          velocityTrajectory_(model, "Velocity Trajectory"),
          positionTrajectory_(model, "Position Trajectory"),
          voltage_(model, "Present Input Voltage"),
          temperature_(model, "Present Temperature", "Present Motor Temperature"),
          temperatureLimit_(model, "Temperature Limit", "Motor Temperature Limit"),
          inverterTemperature_(model, "Present Inverter Temperature") {
        // One turn: 0..max on the X and MX series, -max..+max on the P series; where the limits may take any
        // 32-bit value (the Y series), the factory limits' span.
        if (const ServoItem* limit = maxPosition_.item(); limit != nullptr && limit->max) {
            const bool symmetric = limit->min && *limit->min < 0;
            double half = static_cast<double>(*limit->max);
            if (symmetric && *limit->max == std::numeric_limits<std::int32_t>::max() && limit->initial && *limit->initial > 0)
                half = static_cast<double>(*limit->initial);
            pulsesPerTurn_ = symmetric ? 2.0 * half : half + 1;
            turnStart_ = symmetric ? -half : 0.0;
        }
        const ServoItem* velocity = goalVelocity_.item();
        const double rpmPerUnit = velocity != nullptr && velocity->scale > 0 ? velocity->scale : 0.229;
        pulsesPerVelocityUnit_ = rpmPerUnit * pulsesPerTurn_ / 60.0;
        const ServoItem* acceleration = profileAcceleration_.item();
        const double rpmPerMinutePerUnit = acceleration != nullptr && acceleration->scale > 0 ? acceleration->scale : 214.577;
        pulsesPerAccelerationUnit_ = rpmPerMinutePerUnit * pulsesPerTurn_ / 3600.0;
        hasGoalTorqueBit_ = ListHasBit(drive_, kGoalEnablesTorque);
        if (const ServoItem* status = hardwareError_.item(); status != nullptr && status->list != nullptr) {
            knownErrors_ = 0;
            for (const auto& e : status->list->entries) knownErrors_ |= static_cast<std::uint8_t>(e.mask);
        }
    }

    void powerUp(DeviceMemory& m) override {
        hardwareError_.set(m, 0);
        errorCode_.clear(m);
        hybrid_.powerUp(m);
        modeSeen_ = mode_.get(m);
        position_ = static_cast<double>(presentPosition_.get(m) - homing_.get(m));
        velocity_ = 0;
        plan_.reset();
        goalPosition_.set(m, presentPosition_.get(m));
        goalVelocity_.set(m, 0);
        // Goals without a documented factory value start at their limits.
        goalPwm_.set(m, FactoryOr(goalPwm_, pwmLimit_.get(m)));
        goalCurrent_.set(m, FactoryOr(goalCurrent_, currentLimit_.get(m)));
        if ((startup_.get(m) & kStartupTorqueOn) != 0) torque_.set(m, 1);
        temperatureNow_ = static_cast<double>(temperature_.get(m));
        publish(m, 0.0, 0.0, 0.0);
    }

    WriteVerdict judgeWrite(const DeviceMemory& m, int address, std::span<const std::uint8_t> data) const override {
        if (hybrid_.refuses(address, data, torque_.get(m) != 0)) return WriteVerdict::NoAccess;
        return rules_.judge(m, address, data);
    }

    void factoryReset() override { hybrid_.forget(); }

    void afterWrite(DeviceMemory& m, int address, int length) override {
        for (int a = address; a < address + length; ++a) {
            const auto mapped = indirect_.target(m.all(), a);
            if (!mapped) continue;
            m.setU8(*mapped, m.u8(a));
            react(m, *mapped, 1);
        }
        react(m, address, length);
        hybrid_.afterWrite(m, address, length);
        indirect_.refresh(m);
    }

    bool alert(const DeviceMemory& m) const override { return hardwareError_.get(m) != 0 || errorCode_.standing(m); }

    bool raiseHardwareError(DeviceMemory& m, std::uint8_t bits) override {
        if (!hardwareError_ && errorCode_) {
            const auto code = errorCode_.codeOf(bits);
            if (!code) return false;
            errorCode_.raise(m, *code);
            if (shutDown(m)) torque_.set(m, 0);
            indirect_.refresh(m);
            return true;
        }
        if (!hardwareError_ || bits == 0 || (bits & ~knownErrors_) != 0) return false;
        hardwareError_.set(m, hardwareError_.get(m) | bits);
        if (shutDown(m)) torque_.set(m, 0);
        indirect_.refresh(m);
        return true;
    }

    bool holdTemperature(DeviceMemory& m, std::optional<int> celsius) override {
        if (!temperature_) return false;
        heldTemperature_ = celsius;
        if (celsius) {
            temperatureNow_ = *celsius;
            temperature_.set(m, *celsius);
            overheat(m);
            indirect_.refresh(m);
        }
        return true;
    }

    void tick(DeviceMemory& m, double t, double dt) override {
        if (mode_.get(m) != modeSeen_) enterMode(m);
        if (shutDown(m)) torque_.set(m, 0);
        const bool torqueOn = torque_.get(m) != 0;
        const double top = topSpeed(m);
        const double before = velocity_;
        if (!torqueOn) {
            velocity_ = 0;
        } else {
            switch (modeSeen_) {
            case kPositionMode:
            case kExtendedMode:
            case kCurrentPositionMode: stepPosition(m, top, dt); break;
            case kVelocityMode: {
                const double limit = static_cast<double>(velocityLimit_.get(m));
                const double goal = std::clamp(static_cast<double>(goalVelocity_.get(m)), -limit, limit);
                velocity_ = StepToward(velocity_, goal * pulsesPerVelocityUnit_, acceleration(m, top), dt);
                position_ += velocity_ * dt;
                break;
            }
            case kCurrentMode:
                velocity_ = Settle(velocity_, top * Share(goalCurrent_.get(m), currentLimit_.get(m)), 0.15, dt);
                position_ += velocity_ * dt;
                break;
            case kPwmMode:
                velocity_ = Settle(velocity_, top * Share(goalPwm_.get(m), pwmLimit_.get(m)), 0.15, dt);
                position_ += velocity_ * dt;
                break;
            default: velocity_ = 0; break;
            }
        }
        constexpr double kMax = std::numeric_limits<std::int32_t>::max();
        position_ = std::clamp(position_, -kMax, kMax);
        const double accel = dt > 0 ? (velocity_ - before) / dt : 0.0;
        publish(m, t, dt, accel);
        indirect_.refresh(m);
    }

private:
    static double Share(std::int64_t value, std::int64_t limit) {
        return limit > 0 ? std::clamp(static_cast<double>(value) / static_cast<double>(limit), -1.0, 1.0) : 0.0;
    }

    static std::int64_t FactoryOr(const Field& f, std::int64_t otherwise) {
        return f && f.item()->initial ? *f.item()->initial : otherwise;
    }

    // Above its Temperature Limit the servo detects overheating, as it does any other hardware error.
    void overheat(DeviceMemory& m) {
        constexpr std::uint8_t kOverheating = 0x04;
        if (!hardwareError_ || !temperatureLimit_ || (knownErrors_ & kOverheating) == 0) return;
        if (std::llround(temperatureNow_) <= temperatureLimit_.get(m)) return;
        if ((hardwareError_.get(m) & kOverheating) == 0) hardwareError_.set(m, hardwareError_.get(m) | kOverheating);
        if (shutDown(m)) torque_.set(m, 0);
    }

    bool shutDown(const DeviceMemory& m) const {
        if (!hardwareError_ && errorCode_) return errorCode_.holdsTorqueOff(m);
        const std::int64_t mask = shutdown_ ? shutdown_.get(m) : 0xFF;
        return (hardwareError_.get(m) & mask) != 0;
    }
    bool positionMode() const {
        return modeSeen_ == kPositionMode || modeSeen_ == kExtendedMode || modeSeen_ == kCurrentPositionMode;
    }
    bool timeBased(const DeviceMemory& m) const { return (drive_.get(m) & kTimeBasedProfile) != 0; }

    // Position units per second at "Velocity Limit".
    double topSpeed(const DeviceMemory& m) const {
        return std::max<double>(1.0, static_cast<double>(velocityLimit_.get(m))) * pulsesPerVelocityUnit_;
    }
    // Velocity-based profile acceleration; 0 reaches any speed within one step.
    double acceleration(const DeviceMemory& m, double top) const {
        const auto units = profileAcceleration_.get(m);
        return units > 0 ? static_cast<double>(units) * pulsesPerAccelerationUnit_ : top * 100.0;
    }

    // The goal in motor positions (Goal Position less the homing offset), clamped into the position
    // limits in position mode.
    double goal(const DeviceMemory& m) const {
        std::int64_t g = goalPosition_.get(m);
        if (modeSeen_ == kPositionMode) {
            const auto lo = std::min(minPosition_.get(m), maxPosition_.get(m));
            const auto hi = std::max(minPosition_.get(m), maxPosition_.get(m));
            g = std::clamp(g, lo, hi);
        }
        return static_cast<double>(g - homing_.get(m));
    }

    // A time-based move: the whole move takes "Profile Velocity" ms, each ramp "Profile Acceleration" ms (or
    // "Profile Time" and "Profile Acceleration Time" in their units, where the model has them).
    static double Seconds(const Field& f, const DeviceMemory& m) {
        const double ms = f.item()->scale > 0 ? f.item()->scale : 1.0;
        return static_cast<double>(f.get(m)) * ms / 1000.0;
    }
    void planTimedMove(const DeviceMemory& m) {
        const bool own = profileTime_ && profileAccelerationTime_;
        const double total = own ? Seconds(profileTime_, m) : static_cast<double>(profileVelocity_.get(m)) / 1000.0;
        const double distance = std::fabs(goal(m) - position_);
        if (total <= 0 || distance <= 0) {
            plan_.reset();
            return;
        }
        const double ramp = std::min(own ? Seconds(profileAccelerationTime_, m)
                                         : static_cast<double>(profileAcceleration_.get(m)) / 1000.0,
                                     total / 2);
        const double speed = std::min(distance / (total - ramp), topSpeed(m));
        plan_ = Plan{speed, ramp > 0 ? speed / ramp : speed * 100.0};
    }

    void stepPosition(const DeviceMemory& m, double top, double dt) {
        const double target = goal(m);
        double vmax = top;
        double amax = acceleration(m, top);
        if (timeBased(m)) {
            if (plan_) {
                vmax = plan_->speed;
                amax = plan_->acceleration;
            } else {
                amax = top * 100.0;
            }
        } else if (const auto units = profileVelocity_.get(m); units > 0) {
            vmax = std::min(static_cast<double>(units) * pulsesPerVelocityUnit_, top);
        }
        if (modeSeen_ == kCurrentPositionMode && goalCurrent_.get(m) == 0) vmax = 0;
        const double d = target - position_;
        if (d == 0) {
            velocity_ = 0;
            return;
        }
        const double direction = d > 0 ? 1.0 : -1.0;
        const double wanted = direction * std::min(vmax, std::sqrt(2.0 * amax * std::fabs(d)));
        velocity_ = StepToward(velocity_, wanted, amax, dt);
        const double next = position_ + velocity_ * dt;
        if ((target - next) * d <= 0) {
            position_ = target;
            velocity_ = 0;
        } else {
            position_ = next;
        }
    }

    void enterMode(DeviceMemory& m) {
        modeSeen_ = mode_.get(m);
        velocity_ = 0;
        plan_.reset();
        if (modeSeen_ == kPositionMode && pulsesPerTurn_ > 0) {
            position_ = turnStart_ + std::fmod(std::fmod(position_ - turnStart_, pulsesPerTurn_) + pulsesPerTurn_,
                                               pulsesPerTurn_);
            presentPosition_.set(m, std::llround(position_) + homing_.get(m));
        }
        goalPosition_.set(m, presentPosition_.get(m));
    }

    void react(DeviceMemory& m, int address, int length) {
        if (mode_.touchedBy(address, length)) enterMode(m);
        const bool goalWritten = goalPosition_.touchedBy(address, length) || goalVelocity_.touchedBy(address, length) ||
                                 goalCurrent_.touchedBy(address, length) || goalPwm_.touchedBy(address, length);
        if (goalWritten && hasGoalTorqueBit_ && (drive_.get(m) & kGoalEnablesTorque) != 0) torque_.set(m, 1);
        if (shutDown(m)) torque_.set(m, 0);
        if (goalPosition_.touchedBy(address, length) && timeBased(m)) planTimedMove(m);
    }

    void publish(DeviceMemory& m, double t, double dt, double accel) {
        const bool torqueOn = torque_.get(m) != 0;
        const double top = topSpeed(m);
        const double effort =
            torqueOn ? std::min(1.0, 0.05 + 0.55 * std::fabs(velocity_) / top + 0.4 * std::min(1.0, std::fabs(accel) / (top * 10.0)))
                     : 0.0;
        const double sign = (velocity_ != 0 ? velocity_ : accel) < 0 ? -1.0 : 1.0;

        const std::int64_t present = std::llround(position_) + homing_.get(m);
        presentPosition_.set(m, present);
        positionTrajectory_.set(m, present);
        const std::int64_t speed = std::llround(velocity_ / pulsesPerVelocityUnit_);
        presentVelocity_.set(m, speed);
        velocityTrajectory_.set(m, speed);

        const bool pwmDriven = torqueOn && modeSeen_ == kPwmMode;
        presentPwm_.set(m, pwmDriven ? goalPwm_.get(m)
                                     : std::llround(sign * effort * static_cast<double>(pwmLimit_.get(m))));
        double current = sign * effort * 0.5 * static_cast<double>(currentLimit_.get(m));
        if (torqueOn && modeSeen_ == kCurrentMode)
            current = std::clamp<double>(static_cast<double>(goalCurrent_.get(m)), -static_cast<double>(currentLimit_.get(m)),
                                         static_cast<double>(currentLimit_.get(m)));
        if (modeSeen_ == kCurrentPositionMode) {
            const double cap = std::fabs(static_cast<double>(goalCurrent_.get(m)));
            current = std::clamp(current, -cap, cap);
        }
        presentCurrent_.set(m, std::llround(current + (torqueOn ? 2.0 * noise_.symmetric() : 0.0)));
        presentLoad_.set(m, std::clamp<std::int64_t>(std::llround(sign * effort * 600.0 + (torqueOn ? 3.0 * noise_.symmetric() : 0.0)),
                                                     -1000, 1000));

        moving_.set(m, std::fabs(static_cast<double>(speed)) > static_cast<double>(movingThreshold_.get(m)) ? 1 : 0);
        std::int64_t status = 0;
        if (torqueOn && positionMode()) {
            const bool arrived = std::fabs(goal(m) - position_) < 1.0 && velocity_ == 0;
            if (arrived) status = kInPosition;
            else status = kProfileOngoing | (profileAcceleration_.get(m) > 0 || plan_ ? kTrapezoidal : kRectangular);
        }
        movingStatus_.set(m, status);
        realtimeTick_.set(m, std::llround(t * 1000.0) % 32768);

        phase_ += dt;
        const double nominal = nominalVoltage_;
        voltage_.set(m, std::llround(nominal * (1.0 + 0.01 * std::sin(phase_ / 9.0) - 0.04 * effort) + 0.5 * noise_.symmetric()));
        temperatureNow_ = heldTemperature_ ? static_cast<double>(*heldTemperature_)
                                           : Settle(temperatureNow_, 31.0 + 25.0 * effort, 120.0, dt);
        temperature_.set(m, std::llround(temperatureNow_));
        overheat(m);
        inverterTemperature_.set(m, std::llround(temperatureNow_ - 3.0));
        errorCode_.publish(m, torqueOn, static_cast<std::uint8_t>(drive_.get(m)));
    }

    struct Plan {
        double speed;
        double acceleration;
    };

    IndirectMap indirect_;
    ItemWriteRules rules_;
    HybridStore hybrid_;
    Noise noise_;
    double nominalVoltage_;
    Field torque_, hardwareError_;
    ErrorCodeFault errorCode_;
    Field shutdown_, startup_, mode_, drive_, homing_, movingThreshold_, pwmLimit_,
        currentLimit_, velocityLimit_, maxPosition_, minPosition_, goalPwm_, goalCurrent_, goalVelocity_,
        profileAcceleration_, profileVelocity_, profileTime_, profileAccelerationTime_, goalPosition_, realtimeTick_, moving_, movingStatus_, presentPwm_,
        presentCurrent_, presentLoad_, presentVelocity_, presentPosition_, velocityTrajectory_, positionTrajectory_,
        voltage_, temperature_, temperatureLimit_, inverterTemperature_;
    double pulsesPerTurn_ = 4096;
    double turnStart_ = 0;
    double pulsesPerVelocityUnit_ = 0;
    double pulsesPerAccelerationUnit_ = 0;
    bool hasGoalTorqueBit_ = false;
    std::uint8_t knownErrors_ = 0xFF;
    std::int64_t modeSeen_ = kPositionMode;
    double position_ = 0;  // motor position units, without the homing offset
    double velocity_ = 0;  // position units per second
    std::optional<Plan> plan_;
    double temperatureNow_ = 31;
    std::optional<int> heldTemperature_;  // held from outside
    double phase_ = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeProfileServo(std::uint16_t model, std::uint32_t seed) {
    const ServoModel* facts = FindServoModel(model);
    if (facts == nullptr) return MakeQuiet();
    return std::make_unique<ProfileServo>(*facts, NominalVoltageTenths(facts->generation, model), seed);
}

}  // namespace korven::vbus
