#pragma once
#include <string>
#include <string_view>

namespace korven {

// Part n (0-based) of a dotted version text: the text is trimmed and split at every "."; each
// part keeps at most its first 10 characters and at most the first four parts count. The part
// is returned trimmed, or empty when there is no such part.
std::string FileVersionPart(std::string_view versionText, int n);

// Part n of the application's own version: the release and the commits since it, "0.2.0.5".
std::string FileVersionPart(int n);

// The application's four-part version as built (the caption's; ProductVersion.h has the one users quote).
std::string_view AppVersionText();

// caption + " Ver." + the four parts of versionText joined by ".".
std::string VersionedCaption(std::string_view caption, std::string_view versionText);

}  // namespace korven
