// The THERMCAM thermal camera: about nine times a second a new 80 x 60 frame of raw 16-bit values is
// written at address 24 (row-major, 80 values per row): a room-temperature background with a gentle
// gradient and a little sensor noise, and a warm region (a person-sized blob) wandering across the
// view on a Lissajous path. The AUX and FPA temperatures (0.01 degree C) drift slowly; "Uptime" counts
// milliseconds.

#include "Behaviour.h"
#include "Kinematics.h"
#include "Noise.h"

#include <cmath>

namespace korven::vbus {
namespace {

constexpr int kUptime = 16, kAux = 20, kFpa = 22, kImage = 24, kWidth = 80, kHeight = 60;
constexpr double kFramePeriod = 1.0 / 9.0;

class ThermalCamera final : public Behaviour {
public:
    explicit ThermalCamera(std::uint32_t seed) : noise_(seed) {}

    // A camera that answers already holds a frame: the first one is taken at power-up, not at the first tick.
    void powerUp(DeviceMemory& m) override {
        render(m, 0.0);
        nextFrame_ = kFramePeriod;
    }

    void tick(DeviceMemory& m, double t, double /*dt*/) override {
        m.setU32(kUptime, static_cast<std::uint32_t>(std::llround(t * 1000.0)));
        if (t < nextFrame_) return;
        nextFrame_ = t + kFramePeriod;
        render(m, t);
    }

private:
    void render(DeviceMemory& m, double t) {
        const double cx = 40 + 28 * std::sin(0.5 * t);
        const double cy = 30 + 18 * std::sin(0.37 * t + 0.8);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const double dx = x - cx;
                const double dy = (y - cy) * 1.3;
                const double warm = 900.0 * std::exp(-(dx * dx + dy * dy) / (2 * 7.0 * 7.0));
                const double value = 7800.0 + 1.5 * x - 1.0 * y + warm + 8.0 * noise_.symmetric();
                m.setU16(kImage + 2 * (y * kWidth + x), static_cast<std::uint16_t>(std::lround(value)));
            }
        }
        m.setS16(kAux, static_cast<std::int16_t>(std::lround(2950 + 40 * std::sin(t / 30.0))));
        m.setS16(kFpa, static_cast<std::int16_t>(std::lround(3010 + 25 * std::sin(t / 45.0) + 3 * noise_.symmetric())));
    }

    Noise noise_;
    double nextFrame_ = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeThermalCamera(std::uint32_t seed) { return std::make_unique<ThermalCamera>(seed); }

}  // namespace korven::vbus
