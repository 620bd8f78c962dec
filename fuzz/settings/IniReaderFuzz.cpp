// Fuzzes the INI reader: the text model's look-ups and edits, the value parsers, and the
// component's typed reads of a real file. Every input is a settings file's bytes. Besides
// crashes and sanitizer reports, the checks below abort on broken invariants.
#include "app/settings/IniErrors.h"
#include "app/settings/IniGT.h"
#include "app/settings/IniText.h"
#include "app/settings/Utf8.h"
#include "app/settings/IniValueText.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

using namespace korven;

namespace {

// Ends the process through abort(), which the fuzzer records as a crash with its input. Unlike
// assert, it also works in builds that define NDEBUG.
void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Steps over one sequence at a time; a length of 0 means the text does not start with a valid
// sequence. Empty text is valid.
bool ValidUtf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t len = utf8::SequenceLength(s);
        if (len == 0) return false;
        s.remove_prefix(len);
    }
    return true;
}

// Names between "[" and "]" anywhere in the input, plus a few fixed ones.
std::vector<std::string> SectionNames(std::string_view text) {
    // CheckComponent removes the second and third of these by position, so the order of the fixed
    // names matters.
    std::vector<std::string> names{"SYS", "FORM", ""};
    // The limit of 7 includes the three fixed names, so at most four come from the input. The
    // search resumes just after each "[", so "[a[b]" yields both "a[b" and "b". Names are cut to
    // 64 bytes and may hold line breaks.
    for (std::size_t at = text.find('['); at != std::string_view::npos && names.size() < 7; at = text.find('[', at + 1)) {
        const std::size_t close = text.find(']', at);
        if (close == std::string_view::npos) break;
        names.emplace_back(text.substr(at + 1, std::min<std::size_t>(close - at - 1, 64)));
    }
    return names;
}

void CheckValueParsers(std::string_view value) {
    // Compares two optionals, so a second parse that gives nothing fails the check as well.
    if (const auto v = ParseInt32(value)) Require(ParseInt32(std::to_string(*v)) == v, "integer text round trip");
    // Arbitrary text is often no number, so a TConversionError is an accepted outcome here and for
    // the float below.
    try {
        const std::uint32_t h = ParseHexField(value);
        Require(ParseHexField(FormatHex32(h)) == h, "hex text round trip");
    } catch (const TConversionError&) {
    }
    try {
        const double d = ParseFloat(value);
        const double back = ParseFloat(FormatFloat(d));
        // NaN is unequal to itself, so the second half accepts a NaN that comes back as a NaN.
        Require(back == d || (d != d && back != back), "float text round trip");
    } catch (const TConversionError&) {
    }
    Require(ValidUtf8(utf8::Sanitize(value)), "sanitised text is UTF-8");
}

void CheckTextModel(std::string_view input) {
    const TIniText ini(input);
    const std::string normal = ini.text();
    // The text may differ from the input after the first pass, but a second pass must not change
    // it again.
    Require(TIniText(normal).text() == normal, "normalised text is stable");

    for (const std::string& section : SectionNames(input)) {
        const auto entries = ini.entries(section);
        for (const auto& [key, value] : entries) {
            // Whatever entries() lists must be reachable by find() with the same value, so
            // repeated keys in a section may not make the two disagree.
            const auto found = ini.find(section, key);
            Require(found && *found == value, "Find agrees with Entries");
            CheckValueParsers(value);
        }
        Require(ini.index(section).size() == entries.size(), "Index agrees with Entries");

        // The edits work on fresh copies, so `ini` and `entries` still describe the input when the
        // results are compared with them.
        TIniText edited(input);
        try {
            edited.set(section, "FuzzKey", "fuzz value");
            // The key is written as "FuzzKey" and looked up in other letter cases, which also
            // checks that key look-up ignores case.
            Require(edited.find(section, "fuzzkey") == std::string_view("fuzz value"), "Set is visible");
            const TIniText reread(edited.text());
            Require(reread.find(section, "FUZZKEY") == std::string_view("fuzz value"), "Set survives writing");
            for (const auto& [key, value] : entries) {
                // The input may already hold this key in some letter case; its old value has been
                // replaced, so it is left out of the comparison.
                if (TIniText::foldCase(key) == "fuzzkey") continue;
                Require(reread.find(section, key) == value, "Set keeps the other keys");
            }
        } catch (const TIniWriteError&) {
            // Section names that cannot be written ("]" or line breaks in them).
        }
        TIniText erased(input);
        erased.EraseSection(section);
        // Checked on the text parsed again, so a section that appears more than once must be gone
        // entirely.
        Require(TIniText(erased.text()).entries(section).empty(), "EraseSection empties the section");
    }
}

// The file the component reads; removed when the fuzzer exits. Shared memory when there is
// some: the point is the reading code, not the disk.
class TScratchFile {
public:
    // The process ID keeps fuzzers that run side by side from overwriting each other's file.
    TScratchFile()
        : path_((std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                           : std::filesystem::temp_directory_path()) /
                ("korven-fuzz-" + std::to_string(::getpid()) + ".ini")) {}
    // Not copyable, because the destructor of a copy would remove the file while the original
    // still uses it.
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    ~TScratchFile() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void CheckComponent(std::string_view input) {
    // One file serves all inputs of the process: it is named on the first call and removed by
    // static destruction at normal exit. Opening with "wb" truncates it, so no bytes of a longer
    // earlier input remain.
    static const TScratchFile scratch;
    const std::filesystem::path& file = scratch.path();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    TIniGT ini;
    ini.setFileName(file.string());
    // The parity of the size picks the mode, so the same input takes the same path when replayed.
    ini.setFence(input.size() % 2 == 0 ? fnVer11Mode : fnNone);
    std::vector<std::string> sections = SectionNames(input);
    sections.erase(sections.begin() + 1, sections.begin() + 3);  // "SYS" and the input's own names
    {
        for (const std::string& section : sections) {
            Require(ValidUtf8(ini.ReadStr(section, "COM", "d")), "ReadStr gives UTF-8");
            (void)ini.ReadInt(section, "ID", 1);
            (void)ini.ReadBool(section, "OVER3M", false);
            std::vector<std::string> list{"a"};
            ini.ReadList(section, "L", list);
            TWindowPlacement placement;
            ini.ReadWin(section, "POS", placement);
            TIniFont font;
            // Only the font read may throw TConversionError; from the other reads an exception
            // would leave the fuzz target and count as a crash.
            try {
                ini.ReadFont(section, "F", font);
            } catch (const TConversionError&) {
            }
            for (const std::string& key : ini.ReadSection(section)) Require(ValidUtf8(key), "key names are UTF-8");
            (void)ini.ReadSectionValues(section);
            (void)ini.Check(section, "ID");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The view carries the length, so zero bytes inside the input are kept and an empty input is
    // checked too.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckTextModel(input);
    CheckComponent(input);
    return 0;
}
