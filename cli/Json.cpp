/*
 * Turns text and numbers into JSON tokens and streams them, with commas placed by a stack of open
 * containers. Every value, key and opening bracket first goes through separate(), which reads and
 * updates the top of first_ and the afterKey_ flag; closing brackets only pop the stack. Nesting
 * is not checked, so the caller pairs each begin with its end and follows each key with one value.
 */
#include "Json.h"

#include <array>
#include <charconv>
#include <cmath>

namespace korven::cli {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s) {
    // The view must not be empty; JsonString's loop condition sees to that.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) return 1;
    // C0 and C1 could only start overlong forms, so they end in the last branch and give 0, as do
    // stray continuation bytes 80 to BF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1FU;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0FU;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07U;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below may not index past
    // the view.
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0U) != 0x80U) return 0;
        cp = cp << 6 | (b & 0x3FU);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not valid UTF-8.
    static constexpr std::array<std::uint32_t, 5> kMin{0, 0, 0x80, 0x800, 0x10000};
    // The least code point is looked up by length. E0 80 80 decodes to 0, below 0x800, and fails;
    // ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000, beyond the last code point.
    if (cp < kMin[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return n;
}

}  // namespace

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xFU];
                } else if (c >= 0x80) {
                    const std::size_t n = utf8SequenceLength(text);
                    if (n == 0) {
                        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
                        // Only the offending byte is dropped, so decoding resumes right after it:
                        // E2 41 gives U+FFFD and then "A".
                        text.remove_prefix(1);
                    } else {
                        out.append(text.substr(0, n));
                        text.remove_prefix(n);
                    }
                    // The bytes are already removed; reaching the remove_prefix below would
                    // swallow one more.
                    continue;
                } else {
                    out += static_cast<char>(c);
                }
        }
        text.remove_prefix(1);
    }
    out += '"';
    return out;
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    // The shortest round-trip form of a double needs at most 24 characters, so 32 are enough.
    std::array<char, 32> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    if (ec != std::errc()) return "null";
    return std::string(buf.data(), end);
}

void JsonWriter::separate() {
    // key() has already placed the comma for this member, so its value only clears the flag and
    // leaves first_ alone.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ << ',';
    first_.back() = false;
}

void JsonWriter::beginArray() {
    separate();
    out_ << '[';
    first_.push_back(true);
}

void JsonWriter::endArray() {
    out_ << ']';
    if (!first_.empty()) first_.pop_back();
}

void JsonWriter::beginObject() {
    separate();
    out_ << '{';
    first_.push_back(true);
}

void JsonWriter::endObject() {
    out_ << '}';
    if (!first_.empty()) first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    separate();
    out_ << JsonString(name) << ':';
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
    separate();
    out_ << JsonString(text);
}

void JsonWriter::value(double number) {
    separate();
    out_ << JsonNumber(number);
}

void JsonWriter::value(bool flag) {
    separate();
    out_ << (flag ? "true" : "false");
}

void JsonWriter::null() {
    separate();
    out_ << "null";
}

}  // namespace korven::cli
