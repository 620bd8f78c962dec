/*
 * Walks UTF-8 text by measuring one sequence at a time, without decoding code points.
 * SequenceLength does the checking and the other functions advance by its result. Where it gives 0
 * on remaining text they move one byte, which keeps their loops from stalling.
 */
#include "Utf8.h"

namespace korven::utf8 {
namespace {

unsigned Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool IsContinuation(unsigned b) { return (b & 0xC0U) == 0x80U; }

}  // namespace

std::size_t SequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned b0 = Byte(s, 0);
    if (b0 < 0x80U) return 1;
    std::size_t len = 0;
    unsigned lo = 0x80U;  // allowed range of the second byte
    unsigned hi = 0xBFU;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2U && b0 <= 0xDFU) {
        len = 2;
    } else if (b0 >= 0xE0U && b0 <= 0xEFU) {
        len = 3;
        // For example, E0 80 80 fails because its second byte is below A0.
        if (b0 == 0xE0U) lo = 0xA0U;  // overlong
        if (b0 == 0xEDU) hi = 0x9FU;  // surrogates
    } else if (b0 >= 0xF0U && b0 <= 0xF4U) {
        len = 4;
        if (b0 == 0xF0U) lo = 0x90U;  // overlong
        if (b0 == 0xF4U) hi = 0x8FU;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text gives 0.
    if (s.size() < len) return 0;
    const unsigned b1 = Byte(s, 1);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (!IsContinuation(Byte(s, i))) return 0;
    }
    return len;
}

std::string Sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const std::size_t len = SequenceLength(s);
        if (len == 0) {
            // Each bad byte gets its own U+FFFD: a cut-off E2 82 becomes two, so the result can
            // outgrow the reserved size.
            out += "\xEF\xBF\xBD";
            s.remove_prefix(1);
        } else {
            out.append(s.substr(0, len));
            s.remove_prefix(len);
        }
    }
    return out;
}

std::size_t CharCount(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        const std::size_t len = SequenceLength(s.substr(i));
        i += len == 0 ? 1 : len;
    }
    return n;
}

std::size_t Advance(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // Uses the same steps as CharCount, so passing the full count lands on s.size().
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        const std::size_t len = SequenceLength(s.substr(i));
        i += len == 0 ? 1 : len;
    }
    return i;
}

}  // namespace korven::utf8
