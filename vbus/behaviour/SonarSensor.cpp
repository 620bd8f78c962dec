// The SONAR3 ultrasonic sensor: a target walks slowly between about 40 and 360 cm; "Distance" and
// "Detect1" report it, "Detect2" its second echo (twice as far, when within range), the others stay 0.
// At power-up the RAM copies of the EEPROM settings (rows 27..39 mirror 7..19) are refreshed.

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace korven::vbus {
namespace {

constexpr int kSettingsEep = 7, kSettingsRam = 27, kSettingsLength = 13, kDistance = 42, kDetect1 = 44;

class SonarSensor final : public Behaviour {
public:
    explicit SonarSensor(std::uint32_t seed) : noise_(seed) {}

    void powerUp(DeviceMemory& m) override {
        for (int i = 0; i < kSettingsLength; ++i) m.setU8(kSettingsRam + i, m.u8(kSettingsEep + i));
    }

    void tick(DeviceMemory& m, double t, double /*dt*/) override {
        const double cm = 200 + 160 * std::sin(2 * kPi * t / 12.0) + 25 * std::sin(2 * kPi * t / 2.7) +
                          2 * noise_.symmetric();
        const auto distance = static_cast<std::uint16_t>(std::clamp<long>(std::lround(cm), 0, 9999));
        m.setU16(kDistance, distance);
        m.setU16(kDetect1, distance);
        m.setU16(kDetect1 + 2, static_cast<std::uint16_t>(2 * distance <= 999 ? 2 * distance : 0));
    }

private:
    Noise noise_;
};

}  // namespace

std::unique_ptr<Behaviour> MakeSonar(std::uint32_t seed) { return std::make_unique<SonarSensor>(seed); }

}  // namespace korven::vbus
