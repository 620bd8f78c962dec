/*
 * Reads short kernel attribute files and device strings with bounds on type and size, and turns
 * them into numbers or display text. The callers combine these pieces: ReadAttribute fetches the
 * text, then ParseUnsigned or CleanDeviceText interprets it. The path helpers answer where a link
 * leads and whether one directory lies below another. Failures come back as an empty optional or
 * an empty string.
 */
#include "SysfsAttribute.h"

#include "common/UniqueFd.h"

#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korven::ports {
namespace fs = std::filesystem;

namespace {

// A fixed ASCII set: unlike std::isspace it does not depend on the locale and accepts negative
// char values, as bytes of UTF-8 text may be.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> ReadAttribute(const fs::path& file, std::size_t maxBytes) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    // The check uses the open descriptor, not the path, so the file examined is the one that is
    // read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    // sysfs reports a size of one page whatever the content, so read until the end rather than trusting
    // st_size; one byte more than allowed tells an oversized file.
    std::vector<char> buffer(maxBytes + 1);
    std::size_t used = 0;
    while (used < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
        if (n < 0) {
            // An interrupted read is repeated; any other error discards what was read so far, so
            // no partial value is returned.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > maxBytes) return std::nullopt;
    std::string_view text(buffer.data(), used);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, int base) {
    text = Trim(text);
    // from_chars does not accept a "0x" prefix itself. "0x1f" becomes "1f" and gives 31; a bare
    // "0x" keeps its prefix and is refused below, because parsing stops at the x.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Refuses overflow, signs and trailing characters: "12ab" in base 10 stops after "12", short
    // of the end.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ReadUnsignedAttribute(const fs::path& file, int base) {
    const auto text = ReadAttribute(file);
    if (!text) return std::nullopt;
    return ParseUnsigned(*text, base);
}

std::string CleanDeviceText(std::string_view raw, std::size_t maxBytes) {
    std::string out;
    out.reserve(raw.size() < maxBytes ? raw.size() : maxBytes);
    bool pendingSpace = false;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '|' || c == ' ') {
            // A space is only remembered here and written once another visible character follows,
            // which drops leading and trailing ones. "  FT232R|\n USB " gives "FT232R USB".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) {
            out.push_back(' ');
            pendingSpace = false;
        }
        out.push_back(c);
    }
    if (out.size() > maxBytes) {
        // out[cut] is the first byte to go; a continuation byte there means the cut falls inside a
        // character. "aé" is the bytes 61 C3 A9, so a limit of 2 steps back to 1 and leaves "a".
        std::size_t cut = maxBytes;
        // Step back over UTF-8 continuation bytes so that no character is split.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    return out;
}

std::string LinkTargetName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return {};
    fs::path name = target.filename();
    // A target written with a trailing slash has an empty last component, so the name is taken
    // from the one before it.
    if (name.empty()) name = target.parent_path().filename();
    return name.string();
}

std::optional<fs::path> Resolve(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return resolved;
}

// Compares whole components rather than characters, so "/sys/devices10" does not count as lying
// within "/sys/devices".
bool IsWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of `root`
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

}  // namespace korven::ports
