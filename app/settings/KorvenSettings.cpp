/*
 * Moves the main window's settings and geometry between the settings component and plain structs.
 * Each entry is handled as a separate step inside Guarded, which turns an exception into false, so
 * one bad entry cannot stop the rest. Reading starts from a default-constructed struct and
 * replaces a member only once its value has been obtained and converted. Writing collects the keys
 * of failed steps for the caller.
 */
#include "KorvenSettings.h"

#include "IniErrors.h"
#include "IniValueText.h"
#include "app/util/Rounding.h"

#include <algorithm>
#include <limits>

namespace korven {
namespace {

constexpr std::size_t kMaxPortNameBytes = 255;

// Runs one settings step; a failure is confined to that step.
template <class Step>
bool Guarded(Step&& step) noexcept {
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

// The clamp works in 64 bits before the narrowing cast, so a rounded 3000000000 becomes 2147483647
// instead of wrapping.
std::int32_t RoundToInt32(double value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(RoundHalfAway(value),
                                                               std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// Bytes from 0x80 up pass, so non-ASCII UTF-8 names are accepted; the length limit counts bytes,
// not characters.
bool IsPortName(std::string_view name) {
    if (name.empty() || name.size() > kMaxPortNameBytes) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20U || u == 0x7FU;
    });
}

}  // namespace

bool TKorvenSettings::changeAutoUpdateInterval(double value) {
    // A refused value, which includes one equal to the current value, leaves AutoUpdateInterval as
    // it was.
    if (!AutoUpdateIntervalItem.SetValue(value)) return false;
    AutoUpdateInterval = RoundToInt32(value);
    return true;
}

std::string PortNameFromSetting(std::string_view stored) {
    // The number test comes first, and hexadecimal counts too: "3" gives "COM3" and "$10" gives
    // "COM16".
    if (const auto number = ParseInt32(stored)) return "COM" + std::to_string(*number);
    if (!IsPortName(stored)) throw TConversionError("not a serial port name");
    return std::string(stored);
}

TKorvenSettings ReadKorvenSettings(const TIniGT& ini) {
    TKorvenSettings s;
    const auto sys = kSectionSys;
    Guarded([&] { s.ProtocolVersion = ini.ReadInt(sys, kKeyProtocolVersion, kDefaultProtocolVersion); });
    Guarded([&] { s.ComPort = PortNameFromSetting(ini.ReadStr(sys, kKeyCom, std::to_string(kDefaultComNumber))); });
    Guarded([&] { s.BaudText = std::to_string(ini.ReadInt(sys, kKeyBaud, kDefaultBaud)); });
    // An ID outside the range is pulled to the nearest limit, so 300 becomes 255.
    Guarded([&] { s.Id = std::clamp(ini.ReadInt(sys, kKeyId, kDefaultId), kMinId, kMaxId); });
    Guarded([&] { s.AdvPing = ini.ReadBool(sys, kKeyAdvPing, false); });
    // An out-of-range number is not clamped here: 6000 is refused and the designed 1 stays.
    Guarded([&] { s.TimeoutOffset.SetValue(ini.ReadInt(sys, kKeyTimeoutOffset, kDefaultTimeoutOffset)); });
    Guarded([&] { s.changeAutoUpdateInterval(ini.ReadInt(sys, kKeyIntervalTime, kDefaultIntervalTime)); });
    Guarded([&] { s.Over3M = ini.ReadBool(sys, kKeyOver3M, false); });
    Guarded([&] { s.SysWrite = ini.ReadBool(sys, kKeySysWrite, false); });
    return s;
}

std::vector<std::string> WriteKorvenSettings(TIniGT& ini, const TKorvenSettings& settings) {
    const TKorvenSettings& s = settings;
    const auto sys = kSectionSys;
    std::vector<std::string> failed;
    const auto write = [&](std::string_view key, auto&& step) {
        if (!Guarded(step)) failed.emplace_back(key);
    };
    write(kKeyProtocolVersion, [&] { ini.WriteInt(sys, kKeyProtocolVersion, s.ProtocolVersion); });
    if (s.ComPort) {
        write(kKeyCom, [&] {
            // Throwing inside the step makes Guarded report "COM" as failed before anything is
            // written for it.
            if (!IsPortName(*s.ComPort)) throw TIniWriteError("not a serial port name");
            ini.WriteStr(sys, kKeyCom, *s.ComPort);
        });
    }
    if (!s.BaudText.empty()) {
        write(kKeyBaud, [&] {
            const auto baud = ParseInt32(s.BaudText);
            if (!baud) throw TConversionError("the baud-rate text is not a number");
            ini.WriteInt(sys, kKeyBaud, *baud);
        });
    }
    write(kKeyId, [&] { ini.WriteInt(sys, kKeyId, s.Id); });
    write(kKeyAdvPing, [&] { ini.WriteBool(sys, kKeyAdvPing, s.AdvPing); });
    write(kKeyTimeoutOffset, [&] { ini.WriteInt(sys, kKeyTimeoutOffset, RoundToInt32(s.TimeoutOffset.value())); });
    // The item's value is stored, not AutoUpdateInterval, which is still 0 when no change has been
    // accepted.
    write(kKeyIntervalTime,
          [&] { ini.WriteInt(sys, kKeyIntervalTime, RoundToInt32(s.AutoUpdateIntervalItem.value())); });
    write(kKeyOver3M, [&] { ini.WriteBool(sys, kKeyOver3M, s.Over3M); });
    return failed;
}

void ReadMainWindowGeometry(const TIniGT& ini, TWindowGeometry& window) {
    Guarded([&] { ini.ReadWinPos(kSectionForm, kItemMainWindow, window); });
    Guarded([&] { ini.ReadWinSize(kSectionForm, kItemMainWindow, window); });
    // Applied after both steps, even failed ones: a height of 300 becomes 500.
    window.Width = kMainWindowWidth;
    window.Height = std::max(window.Height, kMainWindowMinHeight);
}

bool WriteMainWindowGeometry(TIniGT& ini, const TWindowGeometry& window) {
    // Both calls run before the results are combined; joining the calls themselves with && would
    // skip the size after a failed position.
    const bool pos = Guarded([&] { ini.WriteWinPos(kSectionForm, kItemMainWindow, window); });
    const bool size = Guarded([&] { ini.WriteWinSize(kSectionForm, kItemMainWindow, window); });
    return pos && size;
}

}  // namespace korven
