/*
 * Orders two names by walking both at once and stopping at the first difference. Where both
 * positions hold a digit, the two whole digit runs are compared by value and skipped together;
 * anywhere else a single byte from each side decides.
 */
#include "NaturalOrder.h"

#include <cstddef>

namespace korven::ports {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DigitRunEnd(std::string_view s, std::size_t i) {
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i;
}

// Compares two digit runs by value without converting them to a number.
int CompareDigitRuns(std::string_view a, std::string_view b) {
    // With leading zeros cut off, the longer run is the larger number, so "10" beats "9" by two
    // digits to one before any digit is compared. A run of zeros alone becomes empty and ranks
    // below every other value.
    const std::size_t za = a.find_first_not_of('0');
    const std::size_t zb = b.find_first_not_of('0');
    const std::string_view va = za == std::string_view::npos ? std::string_view{} : a.substr(za);
    const std::string_view vb = zb == std::string_view::npos ? std::string_view{} : b.substr(zb);
    if (va.size() != vb.size()) return va.size() < vb.size() ? -1 : 1;
    if (const int c = va.compare(vb); c != 0) return c < 0 ? -1 : 1;
    // Same value: fewer leading zeros first, so the order stays total.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::size_t ie = DigitRunEnd(a, i);
            const std::size_t je = DigitRunEnd(b, j);
            if (const int c = CompareDigitRuns(a.substr(i, ie - i), b.substr(j, je - j)); c != 0) return c;
            i = ie;
            j = je;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // Everything matched up to the end of one name, so the one with text left sorts later: "ttyS"
    // before "ttyS1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace korven::ports
