/*
 * Splits a dotted version text into at most four short parts and builds window captions from them.
 * The parts are views into the caller's text until the chosen one is copied out. A caption splits
 * the text again for each part it appends.
 */
#include "FileVersion.h"

#include "app/util/BuildVersion.h"

#include <vector>

namespace korven {
namespace {

constexpr std::size_t kMaxPartChars = 10;
constexpr std::size_t kMaxParts = 4;

std::string_view Trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // At least one non-blank character exists here, so the second search cannot fail.
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Byte length of the first `chars` UTF-8 characters of s (a stray byte counts as one character).
std::size_t PrefixBytes(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < chars && i < s.size(); ++n) {
        // The first byte is taken whatever it is, so a stray byte still moves the index on; "é1"
        // cut to one character gives 2 bytes.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0U) == 0x80U) ++i;
    }
    return i;
}

}  // namespace

std::string FileVersionPart(std::string_view versionText, int n) {
    if (n < 0) return {};
    const std::string_view text = Trim(versionText);
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    // With "1.2.3.4.5" the loop ends after "4" and the fifth part is not looked at.
    while (parts.size() < kMaxParts) {
        const std::size_t dot = text.find('.', from);
        std::string_view part = text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
        // The cut comes before the part is trimmed, so blanks after a dot use up some of the 10
        // characters.
        parts.push_back(part.substr(0, PrefixBytes(part, kMaxPartChars)));
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    const auto index = static_cast<std::size_t>(n);
    if (index >= parts.size()) return {};
    return std::string(Trim(parts[index]));
}

std::string FileVersionPart(int n) { return FileVersionPart(AppVersionText(), n); }

std::string_view AppVersionText() { return kBuildVersionText; }

std::string VersionedCaption(std::string_view caption, std::string_view versionText) {
    std::string out(caption);
    out += " Ver.";
    // Missing parts still get their dots: "1.2" gives " Ver.1.2..".
    for (int i = 0; i < 4; ++i) {
        if (i > 0) out += '.';
        out += FileVersionPart(versionText, i);
    }
    return out;
}

}  // namespace korven
