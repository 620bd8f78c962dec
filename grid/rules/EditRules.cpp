/*
 * Turns a catalogue row into an editor and the edited text back into device bytes. EditorFor and
 * EditStartText set the editor up; PrepareWrite later takes its text through ParseEditText, the
 * limit check and the conversion to little-endian bytes. The row's edit type steers each of these
 * steps except the start text, so a new type needs a case in both switches. Text that does not
 * parse stops the chain before any bytes are made.
 */
#include "EditRules.h"

#include "catalogue/EditLists.h"
#include "catalogue/ValueCheck.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace korven {
namespace {

// Each search starts again at the front, so a "0x" formed by a removal goes too: "00xx12" becomes
// "0x12" and then "12".
std::string removeAll0x(std::string s) {
    for (std::size_t p; (p = s.find("0x")) != std::string::npos;) s.erase(p, 2);
    return s;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// from_chars takes no leading "+", so it is dropped first. The whole text must be used up: "12a"
// and numbers beyond 64 bits give nothing.
std::optional<std::int64_t> parseDecimal(std::string_view s) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Sixteen digits fill 64 bits, and the top bit becomes the sign: "FFFFFFFFFFFFFFFF" gives -1. A
// minus sign is refused because the target is unsigned.
std::optional<std::int64_t> parseHex(std::string_view s) {
    s = trimmed(s);
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

}  // namespace

EditorSpec EditorFor(const TMemMapInfo& row, int width) {
    EditorSpec e;
    // Row limits are 64-bit and are pinned rather than truncated: 4294967295 becomes 2147483647,
    // not -1.
    auto clamp32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                   std::numeric_limits<std::int32_t>::max()));
    };
    switch (row.EditType) {
        case edUint:
        case edSint:
        case edSInt11:
            e.kind = EditorKind::Spin;
            e.spinMin = clamp32(row.MinValue);
            e.spinMax = clamp32(row.MaxValue);
            e.maxLength = 20;
            break;
        case edHex:
            e.kind = EditorKind::Hex;
            e.maxLength = 2 * width + 2;
            break;
        case edList:
            e.kind = EditorKind::List;
            if (row.DataList != nullptr)
                for (std::size_t i = 0; i < row.DataList->items.size(); ++i) {
                    // A servo item's list names only some values: the others are no choice.
                    if (row.Item != nullptr && !row.SetConcrete.empty() && !row.SetConcrete.contains(i)) continue;
                    // The index and the blank after it are what ParseEditText reads back, so this
                    // format and that parser must change together.
                    e.listEntries.push_back(std::to_string(i) + " (" + row.DataList->items[i] + ")");
                }
            break;
        case edFloat32:
            e.kind = EditorKind::Text;
            break;
    }
    return e;
}

std::string EditStartText(std::string_view cell) {
    const auto blank = cell.find(' ');
    // A cell "0x00FF (x)" starts the editor with "00FF".
    if (blank != std::string_view::npos && blank != 0) cell = cell.substr(0, blank);
    return removeAll0x(std::string(cell));
}

std::optional<std::int64_t> ParseEditText(const TMemMapInfo& row, std::string_view text) {
    switch (row.EditType) {
        case edUint:
        case edSint:
        case edSInt11:
            return parseDecimal(text);
        case edHex:
            return parseHex(removeAll0x(std::string(text)));
        // Expects a whole list entry: "7 (x)" gives 7. Text without a blank gives 0 and text with
        // a leading blank gives 1, whatever else it holds.
        case edList: {
            const auto blank = text.find(' ');
            if (blank == std::string_view::npos) return 0;
            if (blank == 0) return 1;
            return parseDecimal(text.substr(0, blank));
        }
        case edFloat32: {
            const std::string s(trimmed(text));
            // Needed because strtof on empty text leaves `end` at the start, which would pass the
            // test below as 0.
            if (s.empty()) return std::nullopt;
            char* end = nullptr;
            const float f = std::strtof(s.c_str(), &end);
            // Refuses trailing characters, "nan", "inf" and overflow such as "1e50", which strtof
            // returns as infinity.
            if (end != s.c_str() + s.size() || !std::isfinite(f)) return std::nullopt;
            // The result is the bit pattern, not the number: "1.0" gives 0x3F800000.
            return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(f));
        }
    }
    return std::nullopt;
}

std::optional<EditResult> PrepareWrite(const TMemMapInfo& row, int width, std::string_view text) {
    const auto parsed = ParseEditText(row, text);
    if (!parsed) return std::nullopt;
    EditResult r;
    if (row.EditType == edFloat32) {
        r.value = *parsed;  // the bit pattern; floats carry no limits
    } else {
        const auto checked = CheckCellValue(row, *parsed);
        r.value = checked.value;
        r.beeps = checked.beeps;
    }
    std::uint64_t out = static_cast<std::uint64_t>(r.value);
    // Sign and magnitude form: -5 becomes 5 + 0x400 = 0x405, sent as 05 04 at width 2.
    if (row.EditType == edSInt11) {
        const std::uint64_t mag = static_cast<std::uint64_t>(r.value < 0 ? -r.value : r.value);
        out = mag + (r.value < 0 ? 0x400U : 0U);
    }
    // More than 8 bytes would shift a 64-bit value by 64 or more, which is undefined; a width of 0
    // or less gives no bytes.
    const int w = std::clamp(width, 0, 8);
    for (int i = 0; i < w; ++i) r.bytes.push_back(static_cast<std::uint8_t>(out >> (8 * i)));
    return r;
}

}  // namespace korven
