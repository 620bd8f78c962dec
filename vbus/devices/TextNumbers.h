#pragma once
// Strict decimal parsing for command-line and control-socket text: digits only, no sign, no spaces.

#include <charconv>
#include <optional>
#include <string_view>

namespace korven::vbus {

inline std::optional<int> ParseDecimal(std::string_view text, int min, int max) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text[0] == '-' || text[0] == '+') return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace korven::vbus
