/*
 * Reads a servo's goal and present registers from the memory image and scales them to percent,
 * with the group choosing addresses, number coding and divisors. ServoSampleOf fills what it reads
 * for the group and leaves the other fields at 0; GoalSeriesValue then picks the goal that fits
 * the control mode.
 */
#include "monitors/servo/ServoSample.h"

#include <cstring>

namespace korven::monitors {
namespace {

double pct(double v, double divisor) { return divisor == 0 ? 0.0 : v * 100.0 / divisor; }

double u16(const TDXAXRXMemoryMap& m, std::size_t a) { return m.word(a); }
double s16(const TDXAXRXMemoryMap& m, std::size_t a) { return static_cast<std::int16_t>(m.word(a)); }
// The bytes are copied because addresses such as 611 are not aligned for a 32-bit read. They are
// taken in the host's byte order, and the caller must keep a + 3 inside the image.
double s32(const TDXAXRXMemoryMap& m, std::size_t a) {
    std::int32_t v;
    std::memcpy(&v, &m.bytes[a], sizeof v);
    return v;
}
double dm(const TDXAXRXMemoryMap& m, std::size_t a) { return DecodeDirectionMagnitude(m.word(a)); }

}  // namespace

ServoSample ServoSampleOf(ServoGroup g, TDXCtrlMode mode, const TDXAXRXMemoryMap& m, const JogLimits& lim) {
    ServoSample s;
    switch (g) {
        case ServoGroup::Protocol1:
        case ServoGroup::MultiTurn:
        case ServoGroup::EX106: {
            // In multi-turn mode the position range is the fixed 28672 rather than the table's
            // limit, so a goal of -7168 shows as -25 percent.
            const double d = g == ServoGroup::MultiTurn && mode == mdMultiTurn ? 28672.0 : lim.PosMax;
            if (g == ServoGroup::MultiTurn) {
                s.goalPosition = pct(s16(m, 30), d);
                s.presentPosition = pct(s16(m, 36), d);
            } else {
                s.goalPosition = pct(u16(m, 30), lim.PosMax);
                s.presentPosition = pct(u16(m, 36), lim.PosMax);
            }
            s.goalSpeed = pct(dm(m, 32), lim.SpdMax);
            s.presentSpeed = pct(dm(m, 38), lim.SpdMax);
            // For Protocol1 a raw 1524 decodes to -500, which is -50 percent of 1000.
            s.presentLoad = pct(dm(m, 40), g == ServoGroup::Protocol1 ? 1000.0 : 1023.0);
            // The reading is centred on 2048: 3072 gives 50 percent, 2048 gives 0, and 0 gives
            // -100. EX106 works the same way around 512.
            if (g == ServoGroup::MultiTurn) s.presentCurrent = pct(u16(m, 68) - 2048, 2048);
            if (g == ServoGroup::EX106) s.presentCurrent = pct(u16(m, 56) - 512, 512);
            break;
        }
        case ServoGroup::TenthDegree:
            s.goalPosition = pct(u16(m, 34), lim.PosMax);
            s.presentPosition = pct(u16(m, 40), lim.PosMax);
            s.presentSpeed = pct(s16(m, 42), lim.SpdMax);
            s.presentLoad = pct(s16(m, 44), 1000);
            break;
        case ServoGroup::XL320:
            s.goalPosition = pct(u16(m, 30), lim.PosMax);
            s.presentPosition = pct(u16(m, 37), lim.PosMax);
            s.goalSpeed = pct(dm(m, 32), lim.SpdMax);
            s.presentSpeed = pct(dm(m, 39), lim.SpdMax);
            s.presentLoad = pct(dm(m, 41), 1023);
            break;
        case ServoGroup::Pro:
            s.goalPosition = pct(s32(m, 596), lim.PosMax);
            s.presentPosition = pct(s32(m, 611), lim.PosMax);
            s.goalSpeed = pct(s32(m, 600), lim.SpdMax);
            s.presentSpeed = pct(s32(m, 615), lim.SpdMax);
            s.goalTorque = pct(s16(m, 604), lim.TrqMax);
            // Scaled by the torque limit like the goal above it, so the two share one scale.
            s.presentCurrent = pct(s16(m, 621), lim.TrqMax);
            break;
        case ServoGroup::Protocol2:  // by the model's items: Protocol2SampleOf
        case ServoGroup::None: break;
    }
    return s;
}

std::optional<double> GoalSeriesValue(TDXCtrlMode mode, const ServoSample& s) {
    switch (mode) {
        case mdJoint:
        case mdMultiTurn: return s.goalPosition;
        case mdWheel: return s.goalSpeed;
        case mdTorque: return s.goalTorque;
        default: return std::nullopt;
    }
}

}  // namespace korven::monitors
