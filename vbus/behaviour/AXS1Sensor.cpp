// The AX-S1 sensor module: three infrared distance readings and three light readings drift as if an
// obstacle and a light source moved around the module; the "detected" bit fields compare them with the
// RAM compare values (bit 0 left, 1 centre, 2 right). The microphone hears a clap every few seconds:
// "Sound Data" swings around its resting value 127, "Sound Data Max Hold" keeps the loudest value until
// it is written, and each clap counts in "Sound Detected Count" and stamps "Sound Detected Time".

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace korven::vbus {
namespace {

constexpr int kIrCompareEep = 20, kLightCompareEep = 21, kIrLeft = 26, kLightLeft = 29, kIrDetected = 32,
              kLightDetected = 33, kSound = 35, kSoundMax = 36, kSoundCount = 37, kSoundTime = 38, kVoltage = 42,
              kTemperature = 43, kIrCompare = 52, kLightCompare = 53;

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255)); }

class AXS1Sensor final : public Behaviour {
public:
    explicit AXS1Sensor(std::uint32_t seed) : noise_(seed) {}

    void powerUp(DeviceMemory& m) override {
        m.setU8(kIrCompare, m.u8(kIrCompareEep));
        m.setU8(kLightCompare, m.u8(kLightCompareEep));
    }

    void tick(DeviceMemory& m, double t, double /*dt*/) override {
        int irBits = 0;
        int lightBits = 0;
        for (int i = 0; i < 3; ++i) {
            const double ir = 90 + 80 * std::sin(0.7 * t + 2.1 * i) + 4 * noise_.symmetric();
            const double light = 120 + 60 * std::sin(0.23 * t - 1.3 * i) + 3 * noise_.symmetric();
            m.setU8(kIrLeft + i, Byte(ir));
            m.setU8(kLightLeft + i, Byte(light));
            if (m.u8(kIrLeft + i) > m.u8(kIrCompare)) irBits |= 1 << i;
            if (m.u8(kLightLeft + i) > m.u8(kLightCompare)) lightBits |= 1 << i;
        }
        m.setU8(kIrDetected, static_cast<std::uint8_t>(irBits));
        m.setU8(kLightDetected, static_cast<std::uint8_t>(lightBits));

        // A clap every 4 s, ringing out over 0.3 s.
        const double sinceClap = std::fmod(t, 4.0);
        const double envelope = sinceClap < 0.3 ? 1.0 - sinceClap / 0.3 : 0.0;
        const double sound = 127 + 120 * envelope * std::sin(2 * kPi * 40 * t) + 2 * noise_.symmetric();
        m.setU8(kSound, Byte(sound));
        m.setU8(kSoundMax, std::max(m.u8(kSoundMax), m.u8(kSound)));
        const long clap = std::lround(std::floor(t / 4.0));
        if (clap != lastClap_) {
            lastClap_ = clap;
            m.setU8(kSoundCount, static_cast<std::uint8_t>(m.u8(kSoundCount) + 1));
            m.setU16(kSoundTime, static_cast<std::uint16_t>(std::lround(t * 1000.0) & 0xFFFF));
        }
        m.setU8(kVoltage, Byte(120 + 0.6 * noise_.symmetric()));
        m.setU8(kTemperature, Byte(33 + std::sin(t / 60.0)));
    }

private:
    Noise noise_;
    long lastClap_ = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeAXS1(std::uint32_t seed) { return std::make_unique<AXS1Sensor>(seed); }

}  // namespace korven::vbus
