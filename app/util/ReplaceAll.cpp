/*
 * Builds the result in one pass over text, so inserted replacement text is never searched again.
 */
#include "ReplaceAll.h"

namespace korven {

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
    // An empty pattern would match without advancing from, and the loop would never end.
    if (pattern.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t hit = text.find(pattern); hit != std::string_view::npos; hit = text.find(pattern, from)) {
        out.append(text.substr(from, hit - from));
        out.append(replacement);
        from = hit + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace korven
