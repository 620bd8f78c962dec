/*
 * Turns the text of each picture option into a checked value, or into an empty optional when the
 * text doesn't fit, so the caller words the error. Palette and resampler are looked up by name
 * first and by position second. Size and range share one splitter, which cuts at a separator and
 * holds both halves to the same limits.
 */
#include "cli/commands/ThermalOptions.h"

#include "cli/CommandLine.h"
#include "monitors/thermal/Palettes.h"

#include <algorithm>
#include <cctype>

namespace korven::cli {
namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    // The lengths are compared first because std::equal reads as many characters of b as a has.
    // The casts keep negative chars away from tolower, where they are undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "AxB" split at the first `sep` into two decimals in [lo, hi].
std::optional<std::pair<int, int>> pairOf(std::string_view text, char sep, long long lo, long long hi) {
    const std::size_t at = text.find(sep);
    if (at == std::string_view::npos) return std::nullopt;
    const auto a = ParseDecimal(text.substr(0, at), lo, hi);
    const auto b = ParseDecimal(text.substr(at + 1), lo, hi);
    if (!a || !b) return std::nullopt;
    return std::pair{static_cast<int>(*a), static_cast<int>(*b)};
}

}  // namespace

std::optional<int> ParsePaletteChoice(std::string_view text) {
    using namespace monitors::thermal;
    // Names first: "1234" is a palette's name and also a number outside 0..25.
    const auto& all = Palettes();
    for (std::size_t p = 0; p < all.size(); ++p)
        if (sameLetters(all[p].name, text)) return static_cast<int>(p);
    if (const auto index = ParseDecimal(text, 0, kPaletteCount - 1)) return static_cast<int>(*index);
    return std::nullopt;
}

std::optional<monitors::thermal::Kernel> ParseResamplerChoice(std::string_view text) {
    using namespace monitors::thermal;
    if (const auto byName = KernelFromName(text)) return byName;
    if (const auto index = ParseDecimal(text, 0, kKernelCount - 1)) return KernelAt(static_cast<int>(*index));
    return std::nullopt;
}

std::optional<PictureSize> ParsePictureSize(std::string_view text) {
    // Lower-casing lets "640X480" split at the same 'x' as "640x480".
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    const auto wh = pairOf(lower, 'x', 1, 8192);
    if (!wh) return std::nullopt;
    return PictureSize{wh->first, wh->second};
}

std::optional<monitors::thermal::ValueRange> ParseValueRange(std::string_view text) {
    // The two ends aren't compared, so "500:100" passes as 500 and 100.
    const auto mm = pairOf(text, ':', 0, 65535);
    if (!mm) return std::nullopt;
    return monitors::thermal::ValueRange{mm->first, mm->second};
}

}  // namespace korven::cli
