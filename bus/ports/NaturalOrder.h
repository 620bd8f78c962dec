#pragma once
// Numeric-aware ordering of names: runs of digits compare by value, so "ttyUSB2" comes before
// "ttyUSB10" and "ttyS9" before "ttyS10".

#include <string_view>

namespace korven::ports {

// Negative, zero or positive as `a` sorts before, equal to or after `b`. Digit runs compare by value
// (any length, no overflow); equal values with more leading zeros sort later; other characters compare
// as unsigned bytes.
int NaturalCompare(std::string_view a, std::string_view b);

inline bool NaturalLess(std::string_view a, std::string_view b) { return NaturalCompare(a, b) < 0; }

}  // namespace korven::ports
