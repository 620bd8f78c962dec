#pragma once
// Which rates discovery tries, in which order, and with which protocol family at each.
//
// Common rates (--rates common), the factory and popular rates of every generation, cheapest to probe
// first: 1000000, 57600 (also reaches 57143), 115200 (also 117647), 2000000, 3000000, 4000000, 4500000,
// 9600 (also 9615). A family is tried at a rate only where one of its devices can run within a UART's
// tolerance of it (no protocol 1.0 device runs near 4500000).
//
// Every rate (--rates all): the common rates, then each remaining rate of every generation. Protocol
// 1.0 codes below about 80000 bit/s lie closer together than the tolerance, so they are probed in bands:
// one probe rate per group of codes that all lie within kBandTolerance of it.

#include <cstdint>
#include <span>
#include <vector>

namespace korven::discovery {

enum class Family : std::uint8_t { P1 = 1, P2 = 2 };  // protocol 1.0, protocol 2.0

// How far off its own rate a device is still probed (a UART takes a few percent).
inline constexpr double kBandTolerance = 0.025;

struct PlanStep {
    std::uint32_t rate;
    Family family;
};

std::span<const std::uint32_t> CommonRates();

// Device rates of a family: protocol 1.0 codes 0..254 and the MX high rates; for protocol 2.0 the rates of
// every code of the device registry's generation-2 and generation-3 models.
std::vector<double> FamilyRates(Family family);
// Whether a device of the family can answer a probe at `rate`.
bool FamilyReaches(Family family, std::uint32_t rate);

enum class RateChoice { Common, All, List };

// The steps, rate by rate (both families at one rate before the next rate).
std::vector<PlanStep> DiscoveryPlan(RateChoice choice, std::span<const std::uint32_t> list,
                                    std::span<const Family> families);

}  // namespace korven::discovery
