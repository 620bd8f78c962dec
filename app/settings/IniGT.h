#pragma once
#include "IniFileAccess.h"
#include "IniFont.h"
#include "IniGTTypes.h"
#include "WindowGeometry.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

// Typed access to one INI settings file, with a few storage conventions on top of plain INI
// strings: fenced strings, hexadecimal integers, string lists, fonts and window geometry.
//
// Every read goes to the file and every write replaces the file atomically (see
// TIniFileAccess); nothing is cached. Reads never fail for a missing or unreadable file: they
// return their default. Integer and Boolean reads also return the default for unparsable text;
// hexadecimal and float reads throw TConversionError for it. Writes throw TIniWriteError when the
// file cannot be written, leaving the file as it was.
//
// Reads and writes may be used from several threads at once, on one object or several; only
// the property setters need the object to themselves. Strings are UTF-8; malformed bytes read
// from the file come back as U+FFFD.
class TIniGT {
public:
    TIniGT() = default;

    // --- Properties ---------------------------------------------------------------------------
    [[nodiscard]] TIniGTDefaultDir DefaultDir() const { return FDefaultDir; }
    // Re-applies the FileName rule for the current name.
    void setDefaultDir(TIniGTDefaultDir dir);

    // The name as the caller set it (not the resolved path).
    [[nodiscard]] const std::string& FileName() const { return FFileName; }
    // A name with a directory part is used as it is; a bare name goes where DefaultDir says.
    // Nothing is read or created on disk here.
    void setFileName(std::string name);

    [[nodiscard]] TIniGTFence Fence() const { return FFence; }
    // Also clears Ver11Flg.
    void setFence(TIniGTFence fence);

    [[nodiscard]] bool Ver11Flg() const { return FVer11Flg; }

    // The resolved path of the settings file (empty while no name is set).
    [[nodiscard]] const std::filesystem::path& path() const { return FIni.path(); }

    // To be called once the owner has set the properties. At run time an empty FileName
    // becomes the executable's name with the extension ".ini" (first letter upper-cased when it
    // is an ASCII letter, the rest lower-cased: "Tool.ini"). In design mode a component whose
    // fence was never assigned switches to fnVer11Mode instead.
    void loaded(bool designing = false);

    // --- Values -------------------------------------------------------------------------------
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view item, bool def) const;
    void WriteBool(std::string_view section, std::string_view item, bool value);

    [[nodiscard]] std::int32_t ReadInt(std::string_view section, std::string_view item, std::int32_t def) const;
    void WriteInt(std::string_view section, std::string_view item, std::int32_t value);

    [[nodiscard]] std::string ReadStr(std::string_view section, std::string_view item, std::string_view def) const;
    void WriteStr(std::string_view section, std::string_view item, std::string_view value);

    [[nodiscard]] std::int32_t ReadHex(std::string_view section, std::string_view item, std::int32_t def) const;
    void WriteHex(std::string_view section, std::string_view item, std::int32_t value);

    [[nodiscard]] TColor ReadColor(std::string_view section, std::string_view item, TColor def) const;
    void WriteColor(std::string_view section, std::string_view item, TColor value);

    [[nodiscard]] double ReadFloat(std::string_view section, std::string_view item, double def) const;
    void WriteFloat(std::string_view section, std::string_view item, double value);

    [[nodiscard]] TDateTime ReadDateTime(std::string_view section, std::string_view item, TDateTime def) const;
    void WriteDateTime(std::string_view section, std::string_view item, TDateTime value);

    // Item + ".Count", then Item + ".0", ".1", ... Entries missing from the file keep the
    // list's old entry at that index (or become empty). A stored count is capped at
    // kMaxListEntries.
    void ReadList(std::string_view section, std::string_view item, std::vector<std::string>& list) const;
    // Writes the count and every entry in one replacement of the file. Entries beyond the new
    // count that a longer list left in the file stay there.
    void WriteList(std::string_view section, std::string_view item, const std::vector<std::string>& list);
    static constexpr std::int32_t kMaxListEntries = 65536;

    // Item + ".Name", ".Size", ".Style", ".Color"; font's current values are the defaults. The
    // font changes only when every key could be converted.
    void ReadFont(std::string_view section, std::string_view item, TIniFont& font) const;
    void WriteFont(std::string_view section, std::string_view item, const TIniFont& font);

    // Item + ".X", ".Y" (left, top); the window's current values are the defaults.
    void ReadWinPos(std::string_view section, std::string_view item, TWindowGeometry& window) const;
    void WriteWinPos(std::string_view section, std::string_view item, const TWindowGeometry& window);

    // Item + ".XSize", ".YSize" (width, height); the window's current values are the defaults.
    void ReadWinSize(std::string_view section, std::string_view item, TWindowGeometry& window) const;
    void WriteWinSize(std::string_view section, std::string_view item, const TWindowGeometry& window);

    // Item + ".Flags", ".Show", ".MaxX", ".MaxY", ".X", ".Y", ".XSize", ".YSize" (the last four
    // being the restored rectangle's left, top, right and bottom).
    void ReadWin(std::string_view section, std::string_view item, TWindowPlacement& placement) const;
    void WriteWin(std::string_view section, std::string_view item, const TWindowPlacement& placement);

    // --- Sections -----------------------------------------------------------------------------
    // Key names of the section, in file order.
    [[nodiscard]] std::vector<std::string> ReadSection(std::string_view section) const;
    // "key=value" for every key of the section (values as stored, fences included).
    [[nodiscard]] std::vector<std::string> ReadSectionValues(std::string_view section) const;
    void EraseSection(std::string_view section);
    // True when the item exists with a non-empty value.
    [[nodiscard]] bool Check(std::string_view section, std::string_view item) const;

private:
    void applyFileName();

    bool FVer11Flg = true;
    TIniFileAccess FIni;
    TIniGTDefaultDir FDefaultDir = ddApplication;
    std::string FFileName;
    TIniGTFence FFence = fnNone;
};

}  // namespace korven
