// The IOBOX2 I/O module: the twelve analogue inputs (0..4095 full scale) carry sine, triangle and saw
// waves of different periods; the twelve digital inputs in "IN" follow the pin configuration: a pin set
// to a digital output reads back its "OUT" bit, an analogue pin reads high above half scale, and the
// digital input pins see switches flicked on and off, each at its own pace (well within the two seconds
// the IO monitor shows). Until the host first writes "OUT", the module's own user program drives the
// outputs with a pattern of its own, so that a freshly started bus shows live output lines too; from the
// host's first write on, "OUT" holds what the host wrote (a restart hands the outputs back to the program).

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace korven::vbus {
namespace {

constexpr int kPinConfig = 7, kOut = 52, kIn = 54, kAdv = 56, kPins = 12;
constexpr int kDout = 3, kDoutOpenCollector = 4, kAin = 5;

// A square wave of `period` seconds, high for `duty` of it, shifted by `phase` periods.
bool Square(double t, double period, double phase, double duty) {
    return std::fmod(t / period + phase, 1.0) < duty;
}

class IoBox2Module final : public Behaviour {
public:
    explicit IoBox2Module(std::uint32_t seed) : noise_(seed) {}

    void powerUp(DeviceMemory& /*m*/) override { programDrivesOutputs_ = true; }

    void tick(DeviceMemory& m, double t, double /*dt*/) override {
        if (programDrivesOutputs_) {
            unsigned out = 0;
            for (int i = 0; i < kPins; ++i) {
                if (Square(t, 0.4 + 0.13 * i, i / 7.0, 0.5)) out |= 1U << i;
            }
            m.setU16(kOut, static_cast<std::uint16_t>(out));
        }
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
            if (config == kDout || config == kDoutOpenCollector) level = ((static_cast<unsigned>(m.u16(kOut)) >> i) & 1U) != 0;
            else if (config == kAin) level = adv >= 2048;
            else level = Square(t, 0.3 + 0.15 * i, i / 5.0, 0.35 + 0.03 * i);
            if (level) in |= 1U << i;
        }
        m.setU16(kIn, static_cast<std::uint16_t>(in));
    }

    void afterWrite(DeviceMemory& /*m*/, int address, int length) override {
        if (Touches(address, length, kOut, 2)) programDrivesOutputs_ = false;
    }

private:
    Noise noise_;
    bool programDrivesOutputs_ = true;
};

}  // namespace

std::unique_ptr<Behaviour> MakeIoBox2(std::uint32_t seed) { return std::make_unique<IoBox2Module>(seed); }

}  // namespace korven::vbus
