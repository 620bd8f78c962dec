#pragma once
#include <string>
#include <string_view>

namespace korven {

// Returns text with every non-overlapping occurrence of pattern, searched left to right and
// case-sensitively, replaced by replacement. An empty pattern leaves text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

}  // namespace korven
