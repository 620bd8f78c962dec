#pragma once
#include "IniGT.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korven {

// The settings file's name, and the folder under the user's configuration folder that holds it.
inline constexpr const char* kSettingsFileName = "KORVEN.INI";
inline constexpr const char* kSettingsSubfolder = "Tarvix/KORVEN";

// What the settings location depends on.
struct TSettingsEnvironment {
    std::string XdgConfigHome;  // $XDG_CONFIG_HOME; used only when absolute
    std::string Home;           // $HOME; its ".config" folder is the fall-back (when absolute)
};

// The environment of this process.
TSettingsEnvironment CurrentSettingsEnvironment();

// The per-user settings file: <config>/Tarvix/KORVEN/KORVEN.INI, where <config> is
// $XDG_CONFIG_HOME or else $HOME/.config. The folder is created with its parents; nullopt when
// there is no such folder afterwards.
std::optional<std::filesystem::path> UserSettingsFile(const TSettingsEnvironment& env);

// The same file when it exists now; nothing is made.
std::optional<std::filesystem::path> ExistingUserSettingsFile(const TSettingsEnvironment& env);

// The main window's settings component: "KORVEN.INI" beside the executable, no fence, pointed
// at the per-user settings file when its folder exists or can be made.
TIniGT MakeSettingsComponent(const TSettingsEnvironment& env = CurrentSettingsEnvironment());

}  // namespace korven
