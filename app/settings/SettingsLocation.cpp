/*
 * Finds the per-user settings file and builds the settings component that uses it. Both lookups
 * share ConfigFolder and differ in side effects: ExistingUserSettingsFile only looks, while
 * UserSettingsFile creates the folder. The environment is passed in as a value, so the lookups
 * themselves never read process variables.
 */
#include "SettingsLocation.h"

#include <cstdlib>
#include <system_error>

namespace korven {
namespace {

// An unset variable and an empty one both come back as an empty string.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// $XDG_CONFIG_HOME, else $HOME/.config (each only when absolute).
std::optional<std::filesystem::path> ConfigFolder(const TSettingsEnvironment& env) {
    if (!env.XdgConfigHome.empty() && std::filesystem::path(env.XdgConfigHome).is_absolute()) return env.XdgConfigHome;
    if (!env.Home.empty() && std::filesystem::path(env.Home).is_absolute())
        return std::filesystem::path(env.Home) / ".config";
    return std::nullopt;
}

}  // namespace

TSettingsEnvironment CurrentSettingsEnvironment() { return TSettingsEnvironment{Env("XDG_CONFIG_HOME"), Env("HOME")}; }

std::optional<std::filesystem::path> ExistingUserSettingsFile(const TSettingsEnvironment& env) {
    const auto config = ConfigFolder(env);
    if (!config) return std::nullopt;
    const std::filesystem::path file = *config / kSettingsSubfolder / kSettingsFileName;
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) ? std::optional(file) : std::nullopt;
}

std::optional<std::filesystem::path> UserSettingsFile(const TSettingsEnvironment& env) {
    const auto config = ConfigFolder(env);
    if (!config) return std::nullopt;
    const std::filesystem::path folder = *config / kSettingsSubfolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error from creating the folders is ignored; what counts is whether a folder is there
    // now.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return folder / kSettingsFileName;
}

TIniGT MakeSettingsComponent(const TSettingsEnvironment& env) {
    TIniGT ini;
    ini.setDefaultDir(ddApplication);
    ini.setFileName(kSettingsFileName);
    ini.setFence(fnNone);
    // Replaces the bare name set above, and must come before loaded() so that the component is
    // finished with its final path.
    if (const auto file = UserSettingsFile(env)) ini.setFileName(file->string());
    ini.loaded();
    return ini;
}

}  // namespace korven
