/*
 * Builds the version texts shown to users from the constants in BuildVersion.h; VersionLine and
 * WriterText both take the version from ProductVersionText, so the printed line and the writer's
 * name in saved files agree.
 */
#include "ProductVersion.h"

#include "app/util/BuildVersion.h"

namespace korven {

std::string_view ProductVersionText() { return kProductVersionText; }

std::string_view BuildCommit() { return kBuildCommit; }

std::string VersionLine(std::string_view program) {
    std::string out = std::string(program) + " " + std::string(ProductVersionText());
    // A version after a release names its commit already.
    if (const std::string_view commit = BuildCommit();
        !commit.empty() && ProductVersionText().find(commit) == std::string_view::npos)
        out += " (commit " + std::string(commit) + ")";
    return out + "\n";
}

std::string WriterText() { return "Korven Configurator " + std::string(ProductVersionText()); }

}  // namespace korven
