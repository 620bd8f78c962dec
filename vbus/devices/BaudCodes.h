#pragma once
// What a device's baud-rate code means, per protocol generation:
//   generation 1: code n -> 2000000 / (n + 1) bit/s for n = 0..254; the MX series (29, 310, 320, 360)
//                 take 250..254 as 2250000, 2500000, 3000000, 3500000, 4000000; 255 has no rate;
//   generation 2: 0..3 -> 9600, 57600, 115200, 1000000;
//   generation 3: 0..8 -> 38400, 57600, 115200, 1000000, 2000000, 3000000, 4000000, 4500000, 10500000;
//                 the servo models of catalogue/servo follow their own list (code 0 = 9600).
// A device runs at the exact quotient (57142.86 bit/s for code 34), which is what the 3 % rule of the
// virtual bus compares the line rate against.

#include <cstdint>
#include <optional>

namespace korven::vbus {

std::optional<double> BaudCodeRate(int generation, std::uint16_t model, int code);

// The code whose rate, rounded half away from zero, is exactly `rate` (a factory rate such as 57143);
// the lowest such code, or nothing.
std::optional<int> BaudCodeForRate(int generation, std::uint16_t model, std::uint32_t rate);

// Line rates within 3 % of the device's own rate reach it.
inline constexpr double kRateTolerance = 0.03;
bool RateMatches(double deviceRate, std::uint32_t lineRate);

}  // namespace korven::vbus
