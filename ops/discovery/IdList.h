#pragma once
// A list of device IDs as people type it: "10-13,20" (ranges and single IDs, commas between), each ID
// at most `highest`. Kept in the order given, each ID once.

#include <optional>
#include <string_view>
#include <vector>

namespace korven::discovery {

std::optional<std::vector<int>> ParseIds(std::string_view text, int highest);

}  // namespace korven::discovery
