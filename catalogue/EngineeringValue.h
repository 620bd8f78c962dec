#pragma once
#include "MemMapInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korven {

// (raw - EUConvOffset) * EUConvGain in double precision.
double EngineeringValue(const TMemMapInfo& row, std::int64_t raw);

// Applies a display format to one number. The language: "%f" two decimals, "%.Nf" N decimals,
// "%.f" none, "%%" a percent sign; every other character is copied. A format that asks for
// anything else (another conversion, a second number, a bad precision) gives no text.
std::optional<std::string> FormatEngineering(std::string_view format, double value);

// The engineering text of a raw value; nothing when the row has no format or the format fails.
std::optional<std::string> EngineeringText(const TMemMapInfo& row, std::int64_t raw);

}  // namespace korven
