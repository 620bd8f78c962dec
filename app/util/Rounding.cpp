/*
 * Rounds in floating point and checks the range before the cast, which is undefined outside int64.
 */
#include "Rounding.h"

#include <cmath>
#include <limits>

namespace korven {

std::int64_t RoundHalfAway(double x) {
    if (std::isnan(x)) return 0;
    const double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    // As a double this is 2^63, one above the int64 maximum, hence >=.
    constexpr double kMax = 9223372036854775807.0;
    if (r >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (r <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace korven
