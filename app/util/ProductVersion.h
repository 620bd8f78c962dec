#pragma once
// The version users quote: "0.2.0" for a release, "0.2.0+5.g1a2b3c4" five commits after it, and the
// commit it was built from.

#include <string>
#include <string_view>

namespace korven {

std::string_view ProductVersionText();

// The abbreviated commit hash; empty when built outside a git checkout.
std::string_view BuildCommit();

// What `--version` prints: "korven-cli 0.2.0+5.g1a2b3c4", or on a release "korven-cli 0.2.0 (commit
// 1a2b3c4)", followed by a newline.
std::string VersionLine(std::string_view program);

// Who wrote a file: "Korven Configurator 0.2.0+5.g1a2b3c4". Every file the tools write for the user names
// its writer with this: the settings files of backup today, and any later file format (a robot file).
std::string WriterText();

}  // namespace korven
