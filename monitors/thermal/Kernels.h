#pragma once
// The viewer's resampling kernels: their names in the resampler choice, radii and weight functions.

#include <optional>
#include <string_view>

namespace korven::monitors::thermal {

enum class Kernel { Box, Linear, Spline, Lanczos, Mitchell };
constexpr int kKernelCount = 5;

// "Box", "Linear", "Spline", "Lanczos", "Mitchell".
std::string_view KernelName(Kernel kernel);
// The kernel at a position of the resampler choice; outside 0..4 the nearest one.
Kernel KernelAt(int index);
// By name, letters in any case.
std::optional<Kernel> KernelFromName(std::string_view name);

// Half the width of the kernel in source pixels when magnifying.
double KernelRadius(Kernel kernel);
// The kernel's weight at distance x (in source pixels when magnifying). Box is 1 on [-0.5, 0.5), so that
// a point halfway between two pixels belongs to exactly one of them.
double KernelWeight(Kernel kernel, double x);

}  // namespace korven::monitors::thermal
