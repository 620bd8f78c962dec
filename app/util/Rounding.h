#pragma once
#include <cstdint>

namespace korven {

// Float to integer with halves away from zero: trunc(x + 0.5) for x >= 0, trunc(x - 0.5) otherwise.
// Values beyond the 64-bit range saturate; NaN gives 0.
std::int64_t RoundHalfAway(double x);

}  // namespace korven
