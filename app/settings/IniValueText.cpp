/*
 * Converts numbers to and from the text kept in the file. ParseInt32 answers bad text with
 * nullopt, leaving the choice of a default to its caller, while ParseHexField and ParseFloat throw
 * TConversionError with a shortened copy of the text. FormatHex32 and FormatFloat write the forms
 * that ParseHexField and ParseFloat read back.
 */
#include "IniValueText.h"

#include "IniErrors.h"
#include "Utf8.h"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace korven {
namespace {

std::string_view TrimBlanks(std::string_view s) {
    constexpr std::string_view kBlank = " \t";
    const auto first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

// The start of a stored text for an error message (values can be megabytes long).
std::string Excerpt(std::string_view s) {
    constexpr std::size_t kMax = 40;
    if (s.size() <= kMax) return std::string(s);
    return std::string(s.substr(0, utf8::Advance(s, kMax))) + "...";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits in the given base into an unsigned 64-bit value no larger than limit.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, unsigned base, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : digits) {
        const int d = HexDigit(c);
        if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
        // v is at most limit before this step, and the callers' limits fit in 32 bits, so the
        // product cannot overflow 64 bits; testing after each digit keeps it so.
        v = v * base + static_cast<unsigned>(d);
        if (v > limit) return std::nullopt;
    }
    return v;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.starts_with('$') || s.starts_with("0x") || s.starts_with("0X")) {
        s.remove_prefix(s.front() == '$' ? 1 : 2);
        const auto v = ParseDigits(s, 16, 0xFFFFFFFFULL);
        if (!v) return std::nullopt;
        auto bits = static_cast<std::uint32_t>(*v);
        // Two's complement negation on unsigned bits: "-0x1" becomes 0xFFFFFFFF and so -1, the
        // same result as "$FFFFFFFF".
        if (negative) bits = ~bits + 1U;
        return static_cast<std::int32_t>(bits);
    }
    // Negative numbers reach one further: "-2147483648" is accepted, "2147483648" is not. The sign
    // is applied in 64 bits because that magnitude does not fit an int32.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    const auto v = ParseDigits(s, 10, limit);
    if (!v) return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(*v);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string FormatHex32(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x00000000";
    // Fills the digits from the right and leaves "0x" alone: 255 gives "0x000000FF".
    for (std::size_t i = 9; i >= 2; --i) {
        out[i] = kDigits[value & 0xFU];
        value >>= 4U;
    }
    return out;
}

std::uint32_t ParseHexField(std::string_view text) {
    if (utf8::CharCount(text) < 3) throw TConversionError("hexadecimal value too short: '" + Excerpt(text) + "'");
    // The two prefix characters are skipped without being checked, and text after the next eight
    // is ignored.
    const std::string_view rest = text.substr(utf8::Advance(text, 2));
    const std::string_view digits = rest.substr(0, utf8::Advance(rest, 8));
    const auto v = ParseDigits(digits, 16, 0xFFFFFFFFULL);
    if (!v) throw TConversionError("not a hexadecimal value: '" + Excerpt(text) + "'");
    return static_cast<std::uint32_t>(*v);
}

std::string FormatFloat(double value) {
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), res.ptr);
}

double ParseFloat(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    // from_chars takes no leading "+", so it is dropped here; "+-1" keeps it and is refused.
    if (s.starts_with('+') && !s.starts_with("+-")) s.remove_prefix(1);
    double v = 0;
    const char* const end = s.data() + s.size();
    const auto res = std::from_chars(s.data(), end, v);
    // Rejects trailing text such as "1.5x" and out-of-range numbers such as "1e999".
    if (s.empty() || res.ec != std::errc{} || res.ptr != end) {
        throw TConversionError("not a floating-point value: '" + Excerpt(text) + "'");
    }
    return v;
}

}  // namespace korven
