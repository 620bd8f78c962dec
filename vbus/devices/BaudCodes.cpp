/*
 * Translates baud codes to bit rates and back, and tests whether a line rate is close enough to a
 * device's own. The rules sit in BaudCodeRate alone; the reverse lookup searches through it, so
 * both directions agree.
 */
#include "BaudCodes.h"

#include "catalogue/servo/ServoFacts.h"

#include <array>
#include <cmath>

namespace korven::vbus {

namespace {

bool IsMX(std::uint16_t model) { return model == 29 || model == 310 || model == 320 || model == 360; }

constexpr std::array<double, 5> kMXHighRates{2250000, 2500000, 3000000, 3500000, 4000000};
constexpr std::array<double, 4> kGen2Rates{9600, 57600, 115200, 1000000};
constexpr std::array<double, 9> kGen3Rates{38400,   57600,   115200,  1000000, 2000000,
                                           3000000, 4000000, 4500000, 10500000};

}  // namespace

std::optional<double> BaudCodeRate(int generation, std::uint16_t model, int code) {
    if (code < 0) return std::nullopt;
    // A catalogued servo of this generation uses only its own list: a code missing there yields
    // nothing and does not fall through to the general rates.
    if (const ServoModel* servo = FindServoModel(model); servo != nullptr && servo->generation == generation) {
        const auto rate = servo->rateOfCode(code);
        return rate ? std::optional<double>(*rate) : std::nullopt;
    }
    const auto index = static_cast<std::size_t>(code);
    switch (generation) {
    case 2:
        if (index < kGen2Rates.size()) return kGen2Rates[index];
        return std::nullopt;
    case 3:
        if (index < kGen3Rates.size()) return kGen3Rates[index];
        return std::nullopt;
    default:
        // Must precede the formula, which would give code 250 about 7968 bit/s instead of 2250000.
        if (code >= 250 && code <= 254 && IsMX(model)) return kMXHighRates[index - 250];
        if (code <= 254) return 2000000.0 / (code + 1);
        return std::nullopt;
    }
}

std::optional<int> BaudCodeForRate(int generation, std::uint16_t model, std::uint32_t rate) {
    for (int code = 0; code <= 255; ++code) {
        const auto r = BaudCodeRate(generation, model, code);
        // Code 34 gives 57142.86, which rounds to 57143; asking for 57142 would not find it.
        if (r && std::llround(*r) == static_cast<long long>(rate)) return code;
    }
    return std::nullopt;
}

bool RateMatches(double deviceRate, std::uint32_t lineRate) {
    // The tolerance scales with the device's rate, so a device at 1000000 accepts 970000 to
    // 1030000.
    return deviceRate > 0 && std::fabs(static_cast<double>(lineRate) - deviceRate) <= kRateTolerance * deviceRate;
}

}  // namespace korven::vbus
