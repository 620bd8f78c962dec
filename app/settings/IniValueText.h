#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korven {

// The text forms of stored values (C locale, independent of the process's locale).

// A 32-bit integer: optional sign, then decimal digits, or hexadecimal digits after "$", "0x"
// or "0X". Decimal must fit the signed range; hexadecimal may use all 32 bits and is taken as
// the two's-complement pattern ("$FFFFFFFF" is -1). Surrounding blanks are allowed; anything
// else gives nullopt.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// "0x" followed by exactly 8 upper-case hexadecimal digits of the 32-bit pattern.
std::string FormatHex32(std::uint32_t value);

// The stored hexadecimal form: the first two characters are skipped whatever they are and at
// most the next 8 are parsed as hexadecimal. Throws TConversionError when fewer than 3
// characters are stored or the digits are not hexadecimal.
std::uint32_t ParseHexField(std::string_view text);

// Shortest decimal text that reads back to the same double ("0.1", "1e+300", "inf", "nan").
std::string FormatFloat(double value);

// Reads FormatFloat's text (an optional leading "+" and surrounding blanks allowed). Throws
// TConversionError for anything else, including values out of the double range.
double ParseFloat(std::string_view text);

}  // namespace korven
