#include "DiscoveryPlan.h"

#include "catalogue/registry/DeviceRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace korven::discovery {

namespace {

constexpr std::array<std::uint32_t, 8> kCommon{1000000, 57600, 115200, 2000000, 3000000, 4000000, 4500000, 9600};
constexpr std::array<double, 5> kMXHigh{2250000, 2500000, 3000000, 3500000, 4000000};
// Every rate a code of a generation-2 or generation-3 model stands for, lowest first (the Y and P series
// reach 6 and 10.5 Mbit/s).
const std::vector<double>& Protocol2Rates() {
    static const std::vector<double> rates = [] {
        std::set<std::uint32_t> all;
        for (const int generation : {2, 3})
            for (const std::uint32_t rate : GenerationRates(generation)) all.insert(rate);
        return std::vector<double>(all.begin(), all.end());
    }();
    return rates;
}

bool Within(double deviceRate, double probeRate) {
    return std::fabs(probeRate - deviceRate) <= kBandTolerance * deviceRate;
}

}  // namespace

std::span<const std::uint32_t> CommonRates() { return kCommon; }

std::vector<double> FamilyRates(Family family) {
    if (family == Family::P2) return Protocol2Rates();
    std::vector<double> rates(kMXHigh.rbegin(), kMXHigh.rend());
    for (int code = 0; code <= 254; ++code) rates.push_back(2000000.0 / (code + 1));
    std::sort(rates.begin(), rates.end(), std::greater<>());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

bool FamilyReaches(Family family, std::uint32_t rate) {
    const auto rates = FamilyRates(family);
    return std::any_of(rates.begin(), rates.end(), [&](double r) { return Within(r, rate); });
}

std::vector<PlanStep> DiscoveryPlan(RateChoice choice, std::span<const std::uint32_t> list,
                                    std::span<const Family> families) {
    std::vector<PlanStep> plan;
    const auto wants = [&](Family f) { return std::find(families.begin(), families.end(), f) != families.end(); };
    if (choice == RateChoice::List) {
        for (const std::uint32_t rate : list)
            for (const Family f : {Family::P1, Family::P2})
                if (wants(f)) plan.push_back({rate, f});
        return plan;
    }
    for (const std::uint32_t rate : kCommon)
        for (const Family f : {Family::P1, Family::P2})
            if (wants(f) && FamilyReaches(f, rate)) plan.push_back({rate, f});
    if (choice == RateChoice::Common) return plan;

    // What the common rates left out, family by family, from the top: each probe rate sits just below
    // the highest rate not yet reached, so that it reaches as many lower codes as the tolerance allows.
    for (const Family f : {Family::P1, Family::P2}) {
        if (!wants(f)) continue;
        std::vector<double> left;
        for (const double r : FamilyRates(f)) {
            const bool reached = std::any_of(plan.begin(), plan.end(), [&](const PlanStep& s) {
                return s.family == f && Within(r, s.rate);
            });
            if (!reached) left.push_back(r);
        }
        std::size_t i = 0;
        while (i < left.size()) {
            const double top = left[i];
            // A hair inside the tolerance, so that the rate rounded to whole bit/s still reaches the top.
            const double probe = std::floor(top * (1.0 - 0.98 * kBandTolerance)) + 1.0;
            std::size_t j = i + 1;
            while (j < left.size() && Within(left[j], probe)) ++j;
            const double rate = j == i + 1 ? top : probe;  // a band of one is probed at its own rate
            plan.push_back({static_cast<std::uint32_t>(std::llround(rate)), f});
            i = j;
        }
    }
    return plan;
}

}  // namespace korven::discovery
