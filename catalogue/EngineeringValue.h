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

// The number conversion of a display format ("%.2f" of "%.2frpm"); empty when it has none.
std::string_view NumberConversion(std::string_view format);

// The unit of a display format: the format without its number conversion ("%.2frpm" -> "rpm",
// "%.1f%%" -> "%"); empty when the format is empty.
std::string UnitOfFormat(std::string_view format);

// The engineering text of a raw value; nothing when the row has no format or the format fails.
std::optional<std::string> EngineeringText(const TMemMapInfo& row, std::int64_t raw);

}  // namespace korven
