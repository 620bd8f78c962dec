#pragma once
// A small deterministic noise source for the simulated measurements (xorshift32), so that a device's
// readings vary plausibly yet repeat from run to run.

#include <cstdint>

namespace korven::vbus {

class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9U) {}

    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1].
    double symmetric() { return static_cast<double>(next() % 20001U) / 10000.0 - 1.0; }

private:
    std::uint32_t state_;
};

}  // namespace korven::vbus
