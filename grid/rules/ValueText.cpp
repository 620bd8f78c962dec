/*
 * Formats the bytes of one control-table item as the text of its value cell. The bytes are
 * assembled least significant first, read as a number under the row's edit type, and written as
 * decimal, hex, float or list text. At most one remark in brackets follows: what the servo item's
 * list says, or else the engineering value if the style asks for it. GridTextModel compares these
 * texts to find changed cells, so equal bytes and rows must give equal text.
 */
#include "ValueText.h"

#include "catalogue/EditLists.h"
#include "catalogue/EngineeringValue.h"
#include "catalogue/servo/ServoFacts.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace korven {
namespace {

// Starts at the last byte: 2C 01 gives 0x012C, which is 300. No bytes give 0.
std::uint64_t unsignedLE(std::span<const std::uint8_t> bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

std::string hexText(std::uint64_t v, int digits) {
    char buf[24];
    // `digits` is a minimum: a larger value prints all its digits. The buffer holds "0x", the 16
    // digits of a full 64-bit value and the terminator.
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// What a servo item's list says of a value: the bits of a bit field that are set (and the multi-bit patterns
// that match), or the name a list beside the item's range gives the value; empty when it says nothing.
std::string servoListText(const TMemMapInfo& row, std::uint64_t u, std::int64_t raw) {
    if (row.Item == nullptr || row.Item->list == nullptr) return {};
    const ServoValueList& list = *row.Item->list;
    // Plain lists are searched by the signed value, bit fields by the unsigned bits, so negative
    // meanings can be found without disturbing the bit patterns.
    if (!list.bitField) {
        const ServoValueMeaning* m = list.find(raw);
        return m ? m->meaning : std::string{};
    }
    std::string text;
    for (const ServoValueMeaning* m : list.matching(u)) {
        if (!text.empty()) text += "; ";
        text += m->meaning;
    }
    // A bit field therefore always gives some text, and ValueText never goes on to the engineering
    // value for it.
    return text.empty() ? "none set" : text;
}

}  // namespace

std::int64_t RawValue(const TMemMapInfo& row, std::span<const std::uint8_t> bytes) {
    const std::uint64_t u = unsignedLE(bytes);
    const std::size_t w = bytes.size();
    switch (row.EditType) {
        case edSint:
            // The narrowing cast extends the sign from the item's own width: FE FF gives 0xFFFE,
            // which is -2 as 16 bits but 65534 without the cast.
            if (w == 1) return static_cast<std::int8_t>(u);
            if (w == 2) return static_cast<std::int16_t>(u);
            if (w == 4) return static_cast<std::int32_t>(u);
            if (w == 8) return static_cast<std::int64_t>(u);
            return static_cast<std::int64_t>(u);  // 3 bytes read unsigned
        case edSInt11:
            if (w == 2) return DecodeSignMagnitude11(static_cast<std::uint16_t>(u));
            return static_cast<std::int64_t>(u);
        case edUint:
            return static_cast<std::int64_t>(u);  // width 8 reads as signed 64-bit
        default:
            return static_cast<std::int64_t>(u);
    }
}

std::string Float32Text(float f) {
    const double v = f;
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char buf[64];
    // 1e9 itself already takes this form and reads "1.00000000E+09".
    if (std::fabs(v) >= 1e9) {
        // Too many integer digits for the precision: scientific notation, as fixed formatting falls back to.
        std::snprintf(buf, sizeof buf, "%.8E", v);
        return buf;
    }
    // Round to 9 significant digits first, then show 7 decimals.
    std::snprintf(buf, sizeof buf, "%.8e", v);
    // Drops digits a float does not really carry: the float nearest 123456.789 is 123456.7890625,
    // which shows as 123456.7890000.
    const double rounded = std::strtod(buf, nullptr);
    std::snprintf(buf, sizeof buf, "%.7f", rounded);
    // Negative zero and tiny negatives such as -1e-9 round to this text and lose their sign.
    if (std::strcmp(buf, "-0.0000000") == 0) return "0.0000000";
    return buf;
}

std::string ValueText(const TMemMapInfo& row, std::span<const std::uint8_t> bytes, ValueTextStyle style) {
    const std::size_t w = bytes.size();
    const std::uint64_t u = unsignedLE(bytes);
    std::string text;
    std::int64_t raw = RawValue(row, bytes);
    switch (row.EditType) {
        case edHex: {
            int digits = style.hexDigits;
            // A style of 0 digits picks them by width; a width other than 1 or 2, 3 included, gets
            // 8.
            if (digits == 0) digits = w == 1 ? 2 : w == 2 ? 4 : 8;
            text = hexText(u, digits);
            break;
        }
        case edFloat32:
            if (w == 4) {
                const float f = std::bit_cast<float>(static_cast<std::uint32_t>(u));
                text = Float32Text(f);
                // Replaces the bit pattern, so that the remarks below work on the number: 2.7
                // counts as 2, and NaN or infinity as 0.
                raw = static_cast<std::int64_t>(std::isfinite(f) ? std::trunc(static_cast<double>(f)) : 0.0);
            } else {
                text = std::to_string(u);
            }
            break;
        case edList: {
            text = std::to_string(u);
            // An index without a list line shows as the bare number. List cells return here and
            // get no other remark.
            if (row.DataList != nullptr)
                if (auto item = row.DataList->item(u)) {
                    text += " (";
                    text += *item;
                    text += ')';
                }
            return text;
        }
        default:
            text = std::to_string(raw);
            break;
    }
    // A list's meaning takes the place of the engineering value, so the two never appear together.
    if (const std::string said = servoListText(row, u, raw); !said.empty()) {
        text += " (";
        text += said;
        text += ')';
        return text;
    }
    if (style.engineeringSuffix)
        if (auto eu = EngineeringText(row, raw)) {
            text += " (";
            text += *eu;
            text += ')';
        }
    return text;
}

}  // namespace korven
