#pragma once
// Text that may come from a file (a model name in a settings file, a caption) shown on a terminal: its
// control characters are written as "\xHH", so that none reaches the terminal as a command (ESC, BEL).

#include <string>
#include <string_view>

namespace korven::cli {

// `text` with every byte below 0x20 (a line break too unless `keepLineBreaks`) and 0x7F escaped.
std::string Shown(std::string_view text, bool keepLineBreaks = false);

}  // namespace korven::cli
