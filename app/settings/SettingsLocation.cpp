/*
 * Picks the per-user settings file from two environment values and sets up the settings component
 * with it. The plain file name is set first and stands unless UserSettingsFile finds or creates
 * its folder. loaded() is called once the properties are in place.
 */
#include "SettingsLocation.h"

#include <cstdlib>
#include <system_error>

namespace korven {
namespace {

std::string Env(const char* name) {
    // getenv gives null for an unset variable, so unset and empty look the same to callers.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

TSettingsEnvironment CurrentSettingsEnvironment() { return TSettingsEnvironment{Env("XDG_CONFIG_HOME"), Env("HOME")}; }

std::optional<std::filesystem::path> UserSettingsFile(const TSettingsEnvironment& env) {
    std::filesystem::path config;
    if (!env.XdgConfigHome.empty() && std::filesystem::path(env.XdgConfigHome).is_absolute()) {
        config = env.XdgConfigHome;
    } else if (!env.Home.empty() && std::filesystem::path(env.Home).is_absolute()) {
        config = std::filesystem::path(env.Home) / ".config";
    } else {
        return std::nullopt;
    }
    const std::filesystem::path folder = config / kSettingsSubfolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The folder's presence decides, not the error code left by its creation.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return folder / kSettingsFileName;
}

TIniGT MakeSettingsComponent(const TSettingsEnvironment& env) {
    TIniGT ini;
    ini.setDefaultDir(ddApplication);
    ini.setFileName(kSettingsFileName);
    ini.setFence(fnNone);
    if (const auto file = UserSettingsFile(env)) ini.setFileName(file->string());
    ini.loaded();
    return ini;
}

}  // namespace korven
