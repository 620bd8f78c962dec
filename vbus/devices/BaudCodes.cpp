/*
 * Converts between baud-rate codes and line rates through the device registry, and decides whether
 * a line rate is near enough to a device's own.
 */
#include "BaudCodes.h"

#include "catalogue/registry/DeviceRegistry.h"

#include <cmath>

namespace korven::vbus {

std::optional<double> BaudCodeRate(int generation, std::uint16_t model, int code) {
    // Byte 255 is no device's code: the baud-rate lists end at 254.
    if (code < 0 || code > 254) return std::nullopt;
    const auto rate = DeviceOf(generation, model).rateOfCode(code);
    return rate ? std::optional<double>(*rate) : std::nullopt;
}

std::optional<int> BaudCodeForRate(int generation, std::uint16_t model, std::uint32_t rate) {
    return DeviceOf(generation, model).codeOfRate(rate);
}

bool RateMatches(double deviceRate, std::uint32_t lineRate) {
    // The margin scales with the device's rate: at 1000000 it is 30000, so 1020000 matches and
    // 1040000 does not.
    return deviceRate > 0 && std::fabs(static_cast<double>(lineRate) - deviceRate) <= kRateTolerance * deviceRate;
}

}  // namespace korven::vbus
