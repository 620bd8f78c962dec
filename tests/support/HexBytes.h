#pragma once
// Wire bytes as the tests write them: two hex digits a byte, spaces between bytes optional
// ("FF FF FD 00" or "FFFFFD00").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korven::testsupport {

inline std::vector<std::uint8_t> HexBytes(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\n') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

}  // namespace korven::testsupport
