#pragma once
// What a simulated device's baud-rate code means: the rate the device registry gives the model under its
// generation (catalogue/registry), for the codes a device takes (0..254). The 3 % rule of the virtual bus
// compares the line rate against it.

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
