#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korven {

// The text of one INI file, read and edited the way the classic private-profile functions do:
// - "[name]" starts a section; key lines are "key=value"; whitespace around section names, keys
//   and values is ignored; names compare case-insensitively (ASCII letters);
// - only the first section of a name is consulted, and in it the first line of a key;
// - blank lines, ";" comments and lines without "=" carry no value and are kept as they are;
// - lines end in "\n" (carriage returns before it are dropped); a NUL byte ends a line's meaning;
//   a leading UTF-8 byte-order mark is kept.
// Values are returned byte for byte as stored (trimmed); fences and encodings are the caller's.
class TIniText {
public:
    TIniText() = default;
    explicit TIniText(std::string_view text);

    // Value of key in the first section named section; nullopt when either is absent.
    [[nodiscard]] std::optional<std::string_view> find(std::string_view section, std::string_view key) const;

    // Keys and values of the first section named section, in file order, each key once (its
    // first line). The views point into this object and stay valid until it is changed.
    [[nodiscard]] std::vector<std::pair<std::string_view, std::string_view>> entries(std::string_view section) const;

    // The same entries for repeated look-up, keyed by the ASCII lower-cased key.
    [[nodiscard]] std::unordered_map<std::string, std::string_view> index(std::string_view section) const;

    // Sets key to value in the first section named section, adding the key after the section's
    // last non-blank line or a new section at the end. Returns false when the text already
    // holds exactly that line. Throws TIniWriteError when the section, key or value cannot be
    // stored faithfully (line breaks, NUL bytes, "=" or a leading "[" or ";" in a key, "]" in a
    // section name, an empty key).
    bool set(std::string_view section, std::string_view key, std::string_view value);

    // Removes every section named section with all its lines. Returns whether any was found.
    bool EraseSection(std::string_view section);

    // The whole text as it would be written, every line ended by "\n".
    [[nodiscard]] std::string text() const;

    [[nodiscard]] bool empty() const { return lines_.empty(); }

    // Lower-cases the ASCII letters of s (the case folding names are compared with).
    static std::string foldCase(std::string_view s);

private:
    bool bom_ = false;
    std::vector<std::string> lines_;
};

}  // namespace korven
