// The NAVCUBE (generation 1) and NAVCUBE2 (generation 3, every row 4 addresses further on): the module
// turns steadily about its vertical axis while pitching and rolling gently. In quaternion mode (output
// mode 0) QX..QW hold the unit attitude quaternion; in HPR mode (1) the first three slots hold angles in
// radians, laid out so that a viewer turns its model the same way in both modes (QZ: about X, QX: about
// Y, QY: about Z; QW is 0). The accelerometer sees gravity in the module's frame (2048 per g), the
// magnetometer a fixed earth field (32.768 per uT), the gyro the turn rate (32.768 per deg/s); each
// group carries a millisecond time stamp.

#include "Behaviour.h"
#include "Kinematics.h"

#include <array>
#include <cmath>

namespace korven::vbus {
namespace {

struct Quaternion {
    double w, x, y, z;
};

Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quaternion Conjugate(const Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }

Quaternion AxisAngle(double x, double y, double z, double angle) {
    const double s = std::sin(angle / 2);
    return {std::cos(angle / 2), x * s, y * s, z * s};
}

Quaternion Normalised(const Quaternion& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// World vector into the module's frame.
std::array<double, 3> ToBody(const Quaternion& q, std::array<double, 3> v) {
    const Quaternion r = Multiply(Multiply(Conjugate(q), Quaternion{0, v[0], v[1], v[2]}), q);
    return {r.x, r.y, r.z};
}

Quaternion Attitude(double t) {
    const Quaternion yaw = AxisAngle(0, 0, 1, 0.6 * t);
    const Quaternion pitch = AxisAngle(0, 1, 0, 0.5 * std::sin(0.31 * t));
    const Quaternion roll = AxisAngle(1, 0, 0, 0.4 * std::sin(0.23 * t));
    return Normalised(Multiply(Multiply(yaw, pitch), roll));
}

double At2(double p, double q) {
    if (q > 0) return std::atan(p / q);
    if (q < 0) return std::atan(p / q) + kPi;
    return std::sin(p) * kPi / 2;
}

std::int16_t Raw(double v) {
    return static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

class ImuModule final : public Behaviour {
public:
    explicit ImuModule(int shift) : s_(shift) {}

    void powerUp(DeviceMemory& /*m*/) override {}

    void tick(DeviceMemory& m, double t, double dt) override {
        const Quaternion q = Attitude(t);
        if (m.u8(7 + s_) == 0) {
            m.setF32(16 + s_, static_cast<float>(q.x));
            m.setF32(20 + s_, static_cast<float>(q.y));
            m.setF32(24 + s_, static_cast<float>(q.z));
            m.setF32(28 + s_, static_cast<float>(q.w));
        } else {
            const double a1 = At2(2 * (q.y * q.w - q.x * q.z), 1 - 2 * (q.y * q.y + q.z * q.z));
            const double a2 = std::asin(std::fmax(-1.0, std::fmin(1.0, 2 * (q.x * q.y + q.z * q.w))));
            const double a3 = At2(2 * (q.x * q.w - q.y * q.z), 1 - 2 * (q.x * q.x + q.z * q.z));
            m.setF32(16 + s_, static_cast<float>(a2));
            m.setF32(20 + s_, static_cast<float>(a3));
            m.setF32(24 + s_, static_cast<float>(a1));
            m.setF32(28 + s_, 0.0F);
        }
        const auto stamp = static_cast<std::uint16_t>(std::lround(t * 1000.0) & 0xFFFF);

        const auto field = ToBody(q, {22.0, 0.0, -42.0});  // uT
        for (int i = 0; i < 3; ++i) m.setS16(34 + s_ + 2 * i, Raw(field[static_cast<std::size_t>(i)] * 32.768));
        const auto gravity = ToBody(q, {0.0, 0.0, 1.0});  // g
        for (int i = 0; i < 3; ++i) m.setS16(42 + s_ + 2 * i, Raw(gravity[static_cast<std::size_t>(i)] * 2048.0));
        if (dt > 0) {
            const Quaternion d = Multiply(Conjugate(Attitude(t - dt)), q);
            const double scale = 2.0 / dt * 180.0 / kPi * 32.768;  // rad -> deg/s -> raw
            m.setS16(50 + s_, Raw(d.x * scale));
            m.setS16(52 + s_, Raw(d.y * scale));
            m.setS16(54 + s_, Raw(d.z * scale));
        }
        for (int a : {32, 40, 48, 56}) m.setU16(a + s_, stamp);
    }

private:
    int s_;
};

}  // namespace

std::unique_ptr<Behaviour> MakeImu(int shift) { return std::make_unique<ImuModule>(shift); }

}  // namespace korven::vbus
