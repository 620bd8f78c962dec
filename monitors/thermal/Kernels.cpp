/*
 * Turns a position or a name from the resampler choice into a kernel and evaluates that kernel.
 * Resampler takes KernelRadius to find the source pixels within reach, then asks KernelWeight for
 * each of them. The two must agree, because a radius smaller than the reach of the weight function
 * would cut the kernel off. Weights need not add up to 1 here, as the resampler normalises them.
 */
#include "monitors/thermal/Kernels.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

namespace korven::monitors::thermal {
namespace {

// Indexed by the numeric value of Kernel, so the order must match the enum.
constexpr std::array<std::string_view, kKernelCount> kNames{"Box", "Linear", "Spline", "Lanczos", "Mitchell"};

double sinc(double x) {
    // The limit at 0; the division below would give 0/0 there.
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Mitchell-Netravali with B = C = 1/3.
double mitchell(double x) {
    // Both pieces meet at 1/18 for a = 1, and the outer one reaches 0 at a = 2, so the curve has
    // no jump.
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    const double a = std::abs(x);
    if (a < 1.0)
        return ((12 - 9 * B - 6 * C) * a * a * a + (-18 + 12 * B + 6 * C) * a * a + (6 - 2 * B)) / 6.0;
    if (a < 2.0)
        return ((-B - 6 * C) * a * a * a + (6 * B + 30 * C) * a * a + (-12 * B - 48 * C) * a + (8 * B + 24 * C)) /
               6.0;
    return 0.0;
}

// The cubic B-spline: smooth, never negative, not interpolating.
double bspline(double x) {
    const double a = std::abs(x);
    if (a < 1.0) return (4.0 - 6.0 * a * a + 3.0 * a * a * a) / 6.0;
    if (a < 2.0) return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return 0.0;
}

}  // namespace

std::string_view KernelName(Kernel kernel) { return kNames[static_cast<std::size_t>(kernel)]; }

Kernel KernelAt(int index) { return static_cast<Kernel>(std::clamp(index, 0, kKernelCount - 1)); }

std::optional<Kernel> KernelFromName(std::string_view name) {
    for (std::size_t k = 0; k < kNames.size(); ++k) {
        const std::string_view n = kNames[k];
        // The sizes are compared first, since std::equal reads as many characters of name as n
        // has. The casts matter because tolower is undefined for negative char values.
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<Kernel>(k);
    }
    return std::nullopt;
}

double KernelRadius(Kernel kernel) {
    switch (kernel) {
    case Kernel::Box: return 0.5;
    case Kernel::Linear: return 1.0;
    case Kernel::Spline: return 2.0;
    case Kernel::Lanczos: return 3.0;
    case Kernel::Mitchell: return 2.0;
    }
    return 1.0;
}

double KernelWeight(Kernel kernel, double x) {
    switch (kernel) {
    case Kernel::Box: return x >= -0.5 && x < 0.5 ? 1.0 : 0.0;
    case Kernel::Linear: return std::max(0.0, 1.0 - std::abs(x));
    case Kernel::Spline: return bspline(x);
    // The cut at 3 keeps the centre lobe and two side lobes each way. Weights can be negative: at
    // 1.5 it is about -0.212 * 0.637 = -0.135.
    case Kernel::Lanczos: return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
    case Kernel::Mitchell: return mitchell(x);
    }
    return 0.0;
}

}  // namespace korven::monitors::thermal
