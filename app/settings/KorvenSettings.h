#pragma once
#include "IniGT.h"
#include "SpinItem.h"
#include "WindowGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

// Sections and keys of the settings file.
inline constexpr std::string_view kSectionSys = "SYS";
inline constexpr std::string_view kSectionForm = "FORM";
inline constexpr std::string_view kKeyProtocolVersion = "PROTOCOL VERSION";
inline constexpr std::string_view kKeyCom = "COM";
inline constexpr std::string_view kKeyBaud = "BAUD";
inline constexpr std::string_view kKeyId = "ID";
inline constexpr std::string_view kKeyAdvPing = "ADVPING";
inline constexpr std::string_view kKeyTimeoutOffset = "TIMEOUTOFFSET";
inline constexpr std::string_view kKeyIntervalTime = "INTERVALTIME";
inline constexpr std::string_view kKeyOver3M = "OVER3M";
inline constexpr std::string_view kKeySysWrite = "SysWrite";
inline constexpr std::string_view kItemMainWindow = "POS";

// Values used when a key is missing from the file.
inline constexpr std::int32_t kDefaultProtocolVersion = 1;
inline constexpr std::int32_t kDefaultComNumber = 1;
inline constexpr std::int32_t kDefaultBaud = 57143;
inline constexpr std::int32_t kDefaultId = 1;
inline constexpr std::int32_t kDefaultTimeoutOffset = 20;
inline constexpr std::int32_t kDefaultIntervalTime = 50;

// The target-ID box's range.
inline constexpr std::int32_t kMinId = 0;
inline constexpr std::int32_t kMaxId = 255;

// The main window's size constraints: fixed width, minimum height.
inline constexpr std::int32_t kMainWindowWidth = 560;
inline constexpr std::int32_t kMainWindowMinHeight = 500;

// The highest port rate, without and with the OVER3M setting.
inline constexpr std::uint32_t kMaxBaudrate = 3000000;
inline constexpr std::uint32_t kMaxBaudrateOver3M = 4000000;

// The main window's settings: what it reads from the settings file when it is created and
// writes back when it closes. Every member starts at the value the window is designed with; a
// key that cannot be read or applied leaves its member there.
struct TKorvenSettings {
    // Generation number to bind at start ("PROTOCOL VERSION"); the window sets it to the bound
    // generation before the settings are written.
    std::int32_t ProtocolVersion = kDefaultProtocolVersion;
    // Serial port to preselect ("COM"): a port name such as "ttyUSB0", or "COM" + N for a
    // stored bare number N. Before writing, the window sets it to the selected port's name, or
    // to nullopt when no port is selected (then no "COM" key is written).
    std::optional<std::string> ComPort;
    // Text of the baud-rate box ("BAUD").
    std::string BaudText = std::to_string(kDefaultBaud);
    // Target ID ("ID"), 0..255.
    std::int32_t Id = kDefaultId;
    // "Adv. Ping" check box ("ADVPING").
    bool AdvPing = false;
    // "Timeout Offset [ms]" menu item ("TIMEOUTOFFSET").
    TSpinItem TimeoutOffset{0, 5000, 1};
    // "Auto Update Interval [ms]" menu item ("INTERVALTIME") and the pause it sets when its
    // value changes; 0 until then.
    TSpinItem AutoUpdateIntervalItem{2, 1000, 10};
    std::int32_t AutoUpdateInterval = 0;
    // Rates above 3000000 bps allowed ("OVER3M"); written back unchanged.
    bool Over3M = false;
    // "SysWrite" button shown ("SysWrite"); read only, never written.
    bool SysWrite = false;

    // Offers a new "Auto Update Interval [ms]" value; when the item takes it, its change
    // handler sets AutoUpdateInterval to the rounded value. Returns whether it was taken.
    bool changeAutoUpdateInterval(double value);

    [[nodiscard]] std::uint32_t SysMaxBaudrate() const { return Over3M ? kMaxBaudrateOver3M : kMaxBaudrate; }
};

// Reads every "SYS" key, each on its own: one that fails leaves its member as designed and the
// others are still read.
TKorvenSettings ReadKorvenSettings(const TIniGT& ini);

// Writes "PROTOCOL VERSION", "COM" (only with a port selected), "BAUD" (only when the text is
// a number), "ID", "ADVPING", "TIMEOUTOFFSET", "INTERVALTIME" (both rounded) and "OVER3M",
// each on its own; "SysWrite" is never written. Returns the keys that could not be written.
std::vector<std::string> WriteKorvenSettings(TIniGT& ini, const TKorvenSettings& settings);

// The main window's position then size from "FORM"/"POS", the current values being the
// defaults, then its size constraints applied (width 560, height at least 500).
void ReadMainWindowGeometry(const TIniGT& ini, TWindowGeometry& window);

// Writes the main window's position and size to "FORM"/"POS"; each part on its own. Returns
// false when either could not be written.
bool WriteMainWindowGeometry(TIniGT& ini, const TWindowGeometry& window);

// The port a stored "COM" text means: a bare number N means "COM" + N; any other text is the
// port's name. Throws TConversionError when the text cannot be a port name (empty, blanks or
// control characters, longer than 255 bytes).
std::string PortNameFromSetting(std::string_view stored);

}  // namespace korven
