// The IOBOX2 I/O module: the twelve analogue inputs (0..4095 full scale) carry sine, triangle and saw
// waves of different periods; the twelve digital inputs in "IN" follow the pin configuration: a pin set
// to a digital output reads back its "OUT" bit, an analogue pin reads high above half scale, and the
// digital input pins see a slowly counting pattern.

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace korven::vbus {
namespace {

constexpr int kPinConfig = 7, kOut = 52, kIn = 54, kAdv = 56, kPins = 12;
constexpr int kDout = 3, kDoutOpenCollector = 4, kAin = 5;

class IoBox2Module final : public Behaviour {
public:
    explicit IoBox2Module(std::uint32_t seed) : noise_(seed) {}

    void powerUp(DeviceMemory& /*m*/) override {}

    void tick(DeviceMemory& m, double t, double /*dt*/) override {
        const auto counter = static_cast<unsigned>(std::floor(t * 2.0));  // two steps per second
        unsigned in = 0;
        for (int i = 0; i < kPins; ++i) {
            const double period = 1.5 + 0.7 * i;
            const double x = std::fmod(t / period + i / 12.0, 1.0);
            double wave = 0;
            switch (i % 3) {
            case 0: wave = 0.5 + 0.5 * std::sin(2 * kPi * x); break;
            case 1: wave = x < 0.5 ? 2 * x : 2 - 2 * x; break;
            default: wave = x; break;
            }
            const long raw = std::lround(wave * 4095 + 6 * noise_.symmetric());
            const auto adv = static_cast<std::uint16_t>(std::clamp<long>(raw, 0, 4095));
            m.setU16(kAdv + 2 * i, adv);

            const int config = m.u8(kPinConfig + i);
            bool level = false;
            const unsigned out = m.u16(kOut);
            if (config == kDout || config == kDoutOpenCollector) level = ((out >> i) & 1U) != 0;
            else if (config == kAin) level = adv >= 2048;
            else level = (((counter >> (i % 6)) ^ static_cast<unsigned>(i / 6)) & 1U) != 0;
            if (level) in |= 1U << i;
        }
        m.setU16(kIn, static_cast<std::uint16_t>(in));
    }

private:
    Noise noise_;
};

}  // namespace

std::unique_ptr<Behaviour> MakeIoBox2(std::uint32_t seed) { return std::make_unique<IoBox2Module>(seed); }

}  // namespace korven::vbus
