/*
 * Keeps an INI text as its plain lines and works out what each line means anew on every call, so
 * comments, blank lines and odd spacing survive an edit elsewhere. Look-ups scan from the top and
 * hand out views into the stored lines; set and EraseSection change those lines, and text joins
 * them again. The checks in set mirror the way Classify splits a line.
 */
#include "IniText.h"

#include "IniErrors.h"

#include <unordered_set>

namespace korven {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    constexpr std::string_view kBlank = " \t\r\f\v";
    const auto first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// What one line of the file means.
struct TLine {
    enum Kind { kOther, kSection, kEntry };
    Kind kind = kOther;
    std::string_view name;   // section name or key, trimmed
    std::string_view value;  // entry value, trimmed
};

TLine Classify(std::string_view raw) {
    const std::string_view text = Trim(raw.substr(0, raw.find('\0')));
    if (text.empty() || text.front() == ';') return {};
    if (text.front() == '[') {
        // Text after the bracket is ignored: "[A] x" names section A. A header without "]" has no
        // meaning, so the section above it simply goes on.
        const auto close = text.find(']');
        if (close == std::string_view::npos) return {};
        return {TLine::kSection, Trim(text.substr(1, close - 1)), {}};
    }
    // The first "=" splits the line, so "a=b=c" gives key a and value "b=c"; that is why set
    // allows "=" in a value but not in a key.
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return {};
    const std::string_view key = Trim(text.substr(0, eq));
    if (key.empty()) return {};
    return {TLine::kEntry, key, Trim(text.substr(eq + 1))};
}

bool HasAny(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

// The length is given because the array holds a NUL; taken from the literal alone, the view would
// stop before it and set would let NUL bytes through.
constexpr std::string_view kLineBreaks{"\r\n\0", 3};

}  // namespace

TIniText::TIniText(std::string_view text) {
    if (text.starts_with(kBom)) {
        bom_ = true;
        text.remove_prefix(kBom.size());
    }
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        while (line.ends_with('\r')) line.remove_suffix(1);
        lines_.emplace_back(line);
        // Text ending in "\n" leaves nothing over and adds no empty line; an unterminated last
        // line is taken here and gets its "\n" from text().
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

std::string TIniText::foldCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

std::optional<std::string_view> TIniText::find(std::string_view section, std::string_view key) const {
    section = Trim(section);
    key = Trim(key);
    bool inside = false;
    for (const std::string& raw : lines_) {
        const TLine line = Classify(raw);
        if (line.kind == TLine::kSection) {
            if (inside) return std::nullopt;  // only the first section of the name counts
            inside = SameName(line.name, section);
        } else if (inside && line.kind == TLine::kEntry && SameName(line.name, key)) {
            return line.value;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> TIniText::entries(std::string_view section) const {
    section = Trim(section);
    std::vector<std::pair<std::string_view, std::string_view>> out;
    // Folded names already listed: after "Key=1", a later "KEY=2" is skipped, matching what find
    // returns.
    std::unordered_set<std::string> seen;
    bool inside = false;
    for (const std::string& raw : lines_) {
        const TLine line = Classify(raw);
        if (line.kind == TLine::kSection) {
            if (inside) break;
            inside = SameName(line.name, section);
        } else if (inside && line.kind == TLine::kEntry && seen.insert(foldCase(line.name)).second) {
            out.emplace_back(line.name, line.value);
        }
    }
    return out;
}

std::unordered_map<std::string, std::string_view> TIniText::index(std::string_view section) const {
    std::unordered_map<std::string, std::string_view> out;
    for (const auto& [key, value] : entries(section)) out.emplace(foldCase(key), value);
    return out;
}

bool TIniText::set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (HasAny(section, kLineBreaks) || HasAny(section, "]")) {
        throw TIniWriteError("section name cannot be stored: '" + std::string(section) + "'");
    }
    if (key.empty() || HasAny(key, kLineBreaks) || HasAny(key, "=") || key.front() == '[' || key.front() == ';') {
        throw TIniWriteError("key cannot be stored: '" + std::string(key) + "'");
    }
    if (HasAny(value, kLineBreaks)) {
        throw TIniWriteError("value of key '" + std::string(key) + "' holds a line break or NUL byte");
    }
    std::string entry;
    entry.reserve(key.size() + 1 + value.size());
    entry.append(key).append("=").append(value);

    std::size_t header = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TLine line = Classify(lines_[i]);
        if (line.kind == TLine::kSection && SameName(line.name, section)) {
            header = i;
            break;
        }
    }
    if (header == lines_.size()) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(entry));
        return true;
    }
    // Starts at the header so that an empty section takes the key directly below it. With the
    // header at 3, "a=1" at 4, a blank at 5 and the next header at 6, the new line goes in at 5
    // and the blank still separates the sections.
    std::size_t lastFilled = header;
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        const TLine line = Classify(lines_[i]);
        if (line.kind == TLine::kSection) break;
        if (line.kind == TLine::kEntry && SameName(line.name, key)) {
            // Whole lines are compared, so "Key = 1" is rewritten as "Key=1" and counts as a
            // change although find reads the same value.
            if (lines_[i] == entry) return false;
            lines_[i] = std::move(entry);
            return true;
        }
        if (!Trim(lines_[i]).empty()) lastFilled = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), std::move(entry));
    return true;
}

bool TIniText::EraseSection(std::string_view section) {
    section = Trim(section);
    std::vector<std::string> kept;
    kept.reserve(lines_.size());
    bool erasing = false;
    bool found = false;
    for (std::string& raw : lines_) {
        const TLine line = Classify(raw);
        if (line.kind == TLine::kSection) {
            // Set anew at each header, so repeated sections go too; leaving a second one would
            // make find start reading it. Comments below an erased header go with it, while lines
            // above the first header stay.
            erasing = SameName(line.name, section);
            found = found || erasing;
        }
        if (!erasing) kept.push_back(std::move(raw));
    }
    // The kept lines were moved out, so this assignment is needed even when nothing was found.
    lines_ = std::move(kept);
    return found;
}

std::string TIniText::text() const {
    std::size_t size = bom_ ? kBom.size() : 0;
    for (const std::string& line : lines_) size += line.size() + 1;
    std::string out;
    out.reserve(size);
    if (bom_) out.append(kBom);
    for (const std::string& line : lines_) out.append(line).append("\n");
    return out;
}

}  // namespace korven
