#include "ShownText.h"

#include <cstdio>

namespace korven::cli {

std::string Shown(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7F) || (keepLineBreaks && c == '\n')) {
            out.push_back(c);
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
        out += escaped;
    }
    return out;
}

}  // namespace korven::cli
