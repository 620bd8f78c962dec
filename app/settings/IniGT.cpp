/*
 * Maps typed settings to the text of one INI file and back. The setters work out the file's path
 * and rebuild FIni; each read then loads the file afresh and each write runs one locked update.
 * Values made of several keys, such as lists, fonts and window placements, use suffixed keys and
 * are read from one loaded text and written in one update, so they are not mixed with another
 * writer's state. FFence decides which marks surround stored strings.
 */
#include "IniGT.h"

#include "ExecutablePath.h"
#include "IniErrors.h"
#include "Utf8.h"
#include "IniValueText.h"

#include <algorithm>

namespace korven {
namespace {

constexpr std::string_view kOpenCorner = "\xEF\xBD\xA2";   // U+FF62
constexpr std::string_view kCloseCorner = "\xEF\xBD\xA3";  // U+FF63
constexpr const char* kSystemConfigDir = "/etc";

std::string Key(std::string_view item, std::string_view suffix) {
    std::string key(item);
    key.append(suffix);
    return key;
}

// fnVer11Mode writes corner brackets like fnParenthesis; the two modes differ only in what
// Unfenced accepts.
std::string Fenced(std::string_view value, TIniGTFence fence) {
    switch (fence) {
        case fnDoubleQuote:
            return "\"" + std::string(value) + "\"";
        case fnParenthesis:
        case fnVer11Mode:
            return std::string(kOpenCorner) + std::string(value) + std::string(kCloseCorner);
        case fnNone:
            break;
    }
    return std::string(value);
}

// Strips at most one pair of marks, and only when both ends match; otherwise the text comes back
// whole. fnVer11Mode accepts quotes as well as corners.
std::string_view Unfenced(std::string_view text, TIniGTFence fence) {
    // A lone quote mark both starts and ends the text; without this check its size minus 2 would
    // wrap around.
    if (utf8::CharCount(text) < 2) return text;
    const bool quotes = fence == fnDoubleQuote || fence == fnVer11Mode;
    const bool corners = fence == fnParenthesis || fence == fnVer11Mode;
    if (quotes && text.starts_with('"') && text.ends_with('"')) return text.substr(1, text.size() - 2);
    if (corners && text.starts_with(kOpenCorner) && text.ends_with(kCloseCorner)) {
        // Each corner takes three bytes in UTF-8, so the cut uses the constants' sizes and not
        // character counts.
        return text.substr(kOpenCorner.size(), text.size() - kOpenCorner.size() - kCloseCorner.size());
    }
    return text;
}

// The reading rules over an already loaded text, so that an operation on several keys sees
// one state of the file.
std::int32_t IntFrom(const TIniText& text, std::string_view section, std::string_view key, std::int32_t def) {
    const auto stored = text.find(section, key);
    if (!stored) return def;
    // A stored text that is not a valid integer gives the default, just as a missing key does.
    return ParseInt32(*stored).value_or(def);
}

std::string StrFrom(const TIniText& text, std::string_view section, std::string_view key, std::string_view def,
                    TIniGTFence fence) {
    const auto stored = text.find(section, key);
    // The default gets a fence so that Unfenced removes that one and not marks of its own: with
    // fnDoubleQuote the default "a", quotes included, comes back with its quotes.
    const std::string raw = stored ? std::string(*stored) : Fenced(def, fence);
    return utf8::Sanitize(Unfenced(raw, fence));
}

std::uint32_t HexFrom(const TIniText& text, std::string_view section, std::string_view key, std::uint32_t def) {
    const auto stored = text.find(section, key);
    // Only a missing key gives the default here; a stored text always goes to the parser, unlike
    // in IntFrom. FloatFrom follows the same rule.
    return stored ? ParseHexField(*stored) : def;
}

double FloatFrom(const TIniText& text, std::string_view section, std::string_view key, double def) {
    const auto stored = text.find(section, key);
    return stored ? ParseFloat(*stored) : def;
}

// Independent of the locale, and bytes outside A to Z pass unchanged, so UTF-8 sequences stay
// intact.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// --- Properties ---------------------------------------------------------------------------------

void TIniGT::setDefaultDir(TIniGTDefaultDir dir) {
    // Both this setter and setFileName work out the path again from both fields, so they may be
    // called in either order.
    FDefaultDir = dir;
    applyFileName();
}

void TIniGT::setFileName(std::string name) {
    FFileName = std::move(name);
    applyFileName();
}

void TIniGT::setFence(TIniGTFence fence) {
    FFence = fence;
    // An explicit choice of fence cancels the flag, so that a later loaded(true) does not put
    // fnVer11Mode back.
    FVer11Flg = false;
}

// A name with a slash is taken as it is; only a bare name is placed by FDefaultDir. With
// ddWindows, "a.ini" becomes "/etc/a.ini", but "./a.ini" stays relative to the working directory.
void TIniGT::applyFileName() {
    std::filesystem::path path;
    if (FFileName.empty()) {
        // No file: reads give defaults and writes fail.
    } else if (FFileName.find('/') != std::string::npos) {
        path = FFileName;
    } else {
        switch (FDefaultDir) {
            case ddApplication: {
                const std::filesystem::path dir = ExecutableDirectory();
                // If the program's folder is unknown, the bare name is used, which then depends on
                // the working directory.
                path = dir.empty() ? std::filesystem::path(FFileName) : dir / FFileName;
                break;
            }
            case ddWindows:
                path = std::filesystem::path(kSystemConfigDir) / FFileName;
                break;
            case ddNone:
                path = FFileName;
                break;
        }
    }
    FIni = TIniFileAccess(std::move(path));
}

// While designing, only the fence is settled and no file name is made up. Otherwise a missing name
// is derived from the executable, and a name already set is kept.
void TIniGT::loaded(bool designing) {
    if (designing) {
        if (FVer11Flg) FFence = fnVer11Mode;
        return;
    }
    if (!FFileName.empty()) return;
    std::filesystem::path exe = ExecutablePath().filename();
    if (exe.empty()) return;
    // Any extension is replaced, then the name is lowered and its first letter raised:
    // "myTool.bin" becomes "Mytool.ini".
    exe.replace_extension(".INI");
    std::string name = exe.string();
    std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
    if (name.front() >= 'a' && name.front() <= 'z') name.front() = static_cast<char>(name.front() - 'a' + 'A');
    setFileName(std::move(name));
}

// --- Values -------------------------------------------------------------------------------------

bool TIniGT::ReadBool(std::string_view section, std::string_view item, bool def) const {
    // Any stored integer other than 0 counts as true; text that is no integer gives def.
    return ReadInt(section, item, def ? 1 : 0) != 0;
}

void TIniGT::WriteBool(std::string_view section, std::string_view item, bool value) {
    FIni.update([&](TIniText& t) { return t.set(section, item, value ? "1" : "0"); });
}

std::int32_t TIniGT::ReadInt(std::string_view section, std::string_view item, std::int32_t def) const {
    return IntFrom(FIni.load(), section, item, def);
}

void TIniGT::WriteInt(std::string_view section, std::string_view item, std::int32_t value) {
    FIni.update([&](TIniText& t) { return t.set(section, item, std::to_string(value)); });
}

std::string TIniGT::ReadStr(std::string_view section, std::string_view item, std::string_view def) const {
    // The fence in force now is used for reading, not the one in force when the value was written.
    // With fnNone, stored marks are returned as part of the value.
    return StrFrom(FIni.load(), section, item, def, FFence);
}

void TIniGT::WriteStr(std::string_view section, std::string_view item, std::string_view value) {
    const std::string stored = Fenced(value, FFence);
    FIni.update([&](TIniText& t) { return t.set(section, item, stored); });
}

std::int32_t TIniGT::ReadHex(std::string_view section, std::string_view item, std::int32_t def) const {
    // The casts keep all 32 bits, so a negative number survives the way through the unsigned form:
    // -1 is handled as FFFFFFFF.
    return static_cast<std::int32_t>(HexFrom(FIni.load(), section, item, static_cast<std::uint32_t>(def)));
}

void TIniGT::WriteHex(std::string_view section, std::string_view item, std::int32_t value) {
    const std::string stored = FormatHex32(static_cast<std::uint32_t>(value));
    FIni.update([&](TIniText& t) { return t.set(section, item, stored); });
}

TColor TIniGT::ReadColor(std::string_view section, std::string_view item, TColor def) const {
    return HexFrom(FIni.load(), section, item, def);
}

void TIniGT::WriteColor(std::string_view section, std::string_view item, TColor value) {
    WriteHex(section, item, static_cast<std::int32_t>(value));
}

double TIniGT::ReadFloat(std::string_view section, std::string_view item, double def) const {
    return FloatFrom(FIni.load(), section, item, def);
}

void TIniGT::WriteFloat(std::string_view section, std::string_view item, double value) {
    const std::string stored = FormatFloat(value);
    FIni.update([&](TIniText& t) { return t.set(section, item, stored); });
}

TDateTime TIniGT::ReadDateTime(std::string_view section, std::string_view item, TDateTime def) const {
    // A date is stored as a plain floating-point number and follows the same rules as ReadFloat.
    return ReadFloat(section, item, def);
}

void TIniGT::WriteDateTime(std::string_view section, std::string_view item, TDateTime value) {
    WriteFloat(section, item, value);
}

// The list passed in supplies the defaults and is replaced by the result. With {a, b} given, a
// stored count of 3 and only entry 0 stored as x, the result is {x, b, and an empty string}.
void TIniGT::ReadList(std::string_view section, std::string_view item, std::vector<std::string>& list) const {
    const TIniText text = FIni.load();
    // The section is indexed once, so that a long list does not search the text again for each
    // entry. The index is asked with folded keys, hence foldCase in the lookup.
    const auto index = text.index(section);
    const auto lookup = [&](const std::string& key) -> const std::string_view* {
        const auto it = index.find(TIniText::foldCase(key));
        return it == index.end() ? nullptr : &it->second;
    };
    // Limited before the conversion to 32 bits, so that a huge list cannot overflow the count.
    auto count = static_cast<std::int32_t>(std::min<std::size_t>(list.size(), kMaxListEntries));
    if (const auto* stored = lookup(Key(item, ".Count"))) count = ParseInt32(*stored).value_or(count);
    // A stored count is outside input: -5 becomes 0, and a huge one cannot cause a huge
    // allocation.
    count = std::clamp<std::int32_t>(count, 0, kMaxListEntries);

    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (const auto* stored = lookup(Key(item, "." + std::to_string(i)))) {
            values.push_back(utf8::Sanitize(Unfenced(*stored, FFence)));
        } else {
            values.push_back(at < list.size() ? list[at] : std::string());
        }
    }
    // Assigned only at the end, because the loop still takes defaults from the old list.
    list = std::move(values);
}

void TIniGT::WriteList(std::string_view section, std::string_view item, const std::vector<std::string>& list) {
    // Refused before the file is touched. ReadList clamps to the same limit, so a longer list
    // would come back cut short.
    if (list.size() > static_cast<std::size_t>(kMaxListEntries)) {
        throw TIniWriteError("a list of more than " + std::to_string(kMaxListEntries) + " entries cannot be stored");
    }
    std::vector<std::string> stored;
    stored.reserve(list.size());
    for (const std::string& entry : list) stored.push_back(Fenced(entry, FFence));
    FIni.update([&](TIniText& t) {
        // Entries beyond the new count are not erased: after going from three entries to two, the
        // old ".2" key stays, and ReadList passes over it because of the count.
        bool changed = t.set(section, Key(item, ".Count"), std::to_string(list.size()));
        for (std::size_t i = 0; i < stored.size(); ++i) {
            // set() stands to the left of ||, so it runs for every entry; the other way round, the
            // first change would skip all later ones.
            changed = t.set(section, Key(item, "." + std::to_string(i)), stored[i]) || changed;
        }
        return changed;
    });
}

void TIniGT::ReadFont(std::string_view section, std::string_view item, TIniFont& font) const {
    const TIniText text = FIni.load();
    // Collected in a scratch object, so that an exception on the way leaves the caller's font as
    // it was.
    TIniFont scratch;
    // The name is read with fnVer11Mode whatever FFence says, so bare, quoted and cornered names
    // are all accepted.
    scratch.Name = StrFrom(text, section, Key(item, ".Name"), font.Name, fnVer11Mode);
    scratch.Size = IntFrom(text, section, Key(item, ".Size"), font.Size);
    // Unknown style bits are dropped: a stored 18, which is 16 + 2, gives 2, fsItalic.
    scratch.Style = IntFrom(text, section, Key(item, ".Style"), font.Style) & kFontStyleMask;
    scratch.Color = HexFrom(text, section, Key(item, ".Color"), font.Color);
    font = std::move(scratch);
}

void TIniGT::WriteFont(std::string_view section, std::string_view item, const TIniFont& font) {
    FIni.update([&](TIniText& t) {
        bool changed = t.set(section, Key(item, ".Name"), font.Name);
        changed = t.set(section, Key(item, ".Size"), std::to_string(font.Size)) || changed;
        changed = t.set(section, Key(item, ".Style"), std::to_string(font.Style)) || changed;
        changed = t.set(section, Key(item, ".Color"), FormatHex32(font.Color)) || changed;
        return changed;
    });
}

void TIniGT::ReadWinPos(std::string_view section, std::string_view item, TWindowGeometry& window) const {
    const TIniText text = FIni.load();
    // Each field is its own default, so a missing or invalid key leaves that coordinate unchanged;
    // width and height are not touched here.
    window.Left = IntFrom(text, section, Key(item, ".X"), window.Left);
    window.Top = IntFrom(text, section, Key(item, ".Y"), window.Top);
}

void TIniGT::WriteWinPos(std::string_view section, std::string_view item, const TWindowGeometry& window) {
    FIni.update([&](TIniText& t) {
        bool changed = t.set(section, Key(item, ".X"), std::to_string(window.Left));
        changed = t.set(section, Key(item, ".Y"), std::to_string(window.Top)) || changed;
        return changed;
    });
}

void TIniGT::ReadWinSize(std::string_view section, std::string_view item, TWindowGeometry& window) const {
    const TIniText text = FIni.load();
    // These keys hold a width and a height, while ReadWin and WriteWin keep right and bottom edges
    // under the same suffixes. A shared section and item would mix them: a window from 100 to 500
    // would be read here as 500 wide.
    window.Width = IntFrom(text, section, Key(item, ".XSize"), window.Width);
    window.Height = IntFrom(text, section, Key(item, ".YSize"), window.Height);
}

void TIniGT::WriteWinSize(std::string_view section, std::string_view item, const TWindowGeometry& window) {
    FIni.update([&](TIniText& t) {
        bool changed = t.set(section, Key(item, ".XSize"), std::to_string(window.Width));
        changed = t.set(section, Key(item, ".YSize"), std::to_string(window.Height)) || changed;
        return changed;
    });
}

void TIniGT::ReadWin(std::string_view section, std::string_view item, TWindowPlacement& placement) const {
    // One load serves all eight fields, so they come from the same state of the file; each missing
    // one keeps the caller's value.
    const TIniText text = FIni.load();
    TWindowPlacement& p = placement;
    p.Flags = IntFrom(text, section, Key(item, ".Flags"), p.Flags);
    p.ShowCmd = IntFrom(text, section, Key(item, ".Show"), p.ShowCmd);
    p.MaxPosition.X = IntFrom(text, section, Key(item, ".MaxX"), p.MaxPosition.X);
    p.MaxPosition.Y = IntFrom(text, section, Key(item, ".MaxY"), p.MaxPosition.Y);
    p.NormalPosition.Left = IntFrom(text, section, Key(item, ".X"), p.NormalPosition.Left);
    p.NormalPosition.Top = IntFrom(text, section, Key(item, ".Y"), p.NormalPosition.Top);
    p.NormalPosition.Right = IntFrom(text, section, Key(item, ".XSize"), p.NormalPosition.Right);
    p.NormalPosition.Bottom = IntFrom(text, section, Key(item, ".YSize"), p.NormalPosition.Bottom);
}

void TIniGT::WriteWin(std::string_view section, std::string_view item, const TWindowPlacement& placement) {
    const TWindowPlacement& p = placement;
    // The suffixes must match those in ReadWin, or a field would silently fall back to the
    // caller's value.
    const std::pair<const char*, std::int32_t> fields[] = {
        {".Flags", p.Flags},
        {".Show", p.ShowCmd},
        {".MaxX", p.MaxPosition.X},
        {".MaxY", p.MaxPosition.Y},
        {".X", p.NormalPosition.Left},
        {".Y", p.NormalPosition.Top},
        {".XSize", p.NormalPosition.Right},
        {".YSize", p.NormalPosition.Bottom},
    };
    FIni.update([&](TIniText& t) {
        bool changed = false;
        for (const auto& [suffix, value] : fields) changed = t.set(section, Key(item, suffix), std::to_string(value)) || changed;
        return changed;
    });
}

// --- Sections -----------------------------------------------------------------------------------

std::vector<std::string> TIniGT::ReadSection(std::string_view section) const {
    const TIniText text = FIni.load();
    std::vector<std::string> keys;
    for (const auto& [key, value] : text.entries(section)) keys.push_back(utf8::Sanitize(key));
    return keys;
}

std::vector<std::string> TIniGT::ReadSectionValues(std::string_view section) const {
    const TIniText text = FIni.load();
    std::vector<std::string> lines;
    for (const auto& [key, value] : text.entries(section)) {
        std::string line(key);
        line.append("=").append(value);
        // The whole line is sanitised after joining, so callers get valid UTF-8 even when the file
        // holds stray bytes. Fences stay in place, as these are the stored texts and not the
        // values ReadStr would give.
        lines.push_back(utf8::Sanitize(line));
    }
    return lines;
}

void TIniGT::EraseSection(std::string_view section) {
    FIni.update([&](TIniText& t) { return t.EraseSection(section); });
}

bool TIniGT::Check(std::string_view section, std::string_view item) const {
    const auto stored = FIni.load().find(section, item);
    return stored && !stored->empty();
}

}  // namespace korven
