/*
 * Turns raw device values into engineering text and splits display formats into number conversion
 * and unit. EngineeringText scales the raw value by the row's offset and gain, and
 * FormatEngineering writes the result. NumberConversion and UnitOfFormat rely on conversionOf, a
 * separate scan of the same format language, so a change to that language touches both scans.
 */
#include "EngineeringValue.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace korven {

double EngineeringValue(const TMemMapInfo& row, std::int64_t raw) {
    // With offset 512 and gain 0.5, raw 612 gives 50. Both operands become double first, so the
    // subtraction cannot overflow an integer.
    return (static_cast<double>(raw) - static_cast<double>(row.EUConvOffset)) * row.EUConvGain;
}

namespace {

void appendFixed(std::string& out, double v, int decimals) {
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // snprintf returns the length it wanted even when it cut the text, so the copy is capped at
    // the 399 characters the buffer can hold.
    if (n > 0) out.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

// The "%[.N]f" conversion of a display format: where it starts and how long it is; nothing without one.
std::optional<std::pair<std::size_t, std::size_t>> conversionOf(std::string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) != 0) ++j;
        }
        if (j < format.size() && format[j] == 'f') return std::pair{i, j + 1 - i};
        // The first lone '%' decides: "%d %f" has no conversion here, just as FormatEngineering
        // refuses it.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string_view NumberConversion(std::string_view format) {
    const auto conv = conversionOf(format);
    return conv ? format.substr(conv->first, conv->second) : std::string_view();
}

std::string UnitOfFormat(std::string_view format) {
    std::string out;
    const auto conv = conversionOf(format);
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (conv && i == conv->first) {
            // One less than the length, because the loop adds the last step. In "%.2f rpm" the
            // index goes from 0 to 3, then to 4, and " rpm" is trimmed to "rpm" below.
            i += conv->second - 1;
            continue;
        }
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') ++i;
        out.push_back(format[i]);
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::optional<std::string> FormatEngineering(std::string_view fmt, double value) {
    std::string out;
    out.reserve(fmt.size() + 16);
    bool used = false;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (++i >= fmt.size()) return std::nullopt;
        if (fmt[i] == '%') {
            out.push_back('%');
            continue;
        }
        int decimals = 2;
        if (fmt[i] == '.') {
            ++i;
            std::size_t start = i;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') ++i;
            // At most three digits, so from_chars cannot overflow; "%.100f" gets past this test
            // and is refused by the limit of 99 below.
            if (i - start > 3) return std::nullopt;
            decimals = 0;
            if (i > start) std::from_chars(fmt.data() + start, fmt.data() + i, decimals);
            if (i >= fmt.size()) return std::nullopt;
        }
        // A value that is not finite fails only when the format reaches its number; a format of
        // plain text is still copied.
        if (fmt[i] != 'f' || used || !std::isfinite(value) || decimals > 99) return std::nullopt;
        used = true;
        appendFixed(out, value, decimals);
    }
    return out;
}

std::optional<std::string> EngineeringText(const TMemMapInfo& row, std::int64_t raw) {
    if (row.EUDispFormat.empty()) return std::nullopt;
    return FormatEngineering(row.EUDispFormat, EngineeringValue(row, raw));
}

}  // namespace korven
