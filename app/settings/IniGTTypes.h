#pragma once
#include <cstdint>

namespace korven {

// Where a bare settings file name (one without a directory part) is placed.
enum TIniGTDefaultDir {
    ddApplication,  // beside the running executable
    ddWindows,      // the system configuration folder ("/etc")
    ddNone,         // as given, relative to the current directory
};

// How string values are fenced in the file.
enum TIniGTFence {
    fnDoubleQuote,  // "value"
    fnParenthesis,  // U+FF62 value U+FF63 (halfwidth corner brackets)
    fnVer11Mode,    // writes corner brackets, accepts either fence on reading
    fnNone,         // bare value, never stripped
};

// A colour as a 32-bit value (0x00BBGGRR for plain RGB colours), stored in hexadecimal.
using TColor = std::uint32_t;

// A date-time held as a float: days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

}  // namespace korven
