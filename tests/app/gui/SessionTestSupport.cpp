/*
 * Gives each window test its own folders, settings file and dialog answers. The environment object
 * redirects two process-wide XDG variables in its constructor and puts them back in its
 * destructor, so it must outlive whatever reads them. The options it builds and the settings-file
 * helpers work on the same configuration folder, which lets a test seed the file before the window
 * starts and check it afterwards.
 */
#include "SessionTestSupport.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korven::gui::test {
namespace fs = std::filesystem;

namespace {

// Copies the value, since a later setenv may invalidate getenv's pointer; unset stays distinct
// from set but empty.
std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved)
        ::setenv(name, saved->c_str(), 1);
    else
        ::unsetenv(name);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Without this return, blank text would make substr throw out_of_range.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

fs::path StandInLibraryFolder(const std::string& variant) { return fs::path(KORVEN_SESSION_LIBS_DIR) / variant; }

std::string BinDir() { return KORVEN_BIN_DIR; }

// The old values are read in the initialiser list, before the body overwrites them; devices is
// declared earlier, so its root already exists here.
TestEnvironment::TestEnvironment()
    : savedRuntime_(Env("XDG_RUNTIME_DIR")), savedConfig_(Env("XDG_CONFIG_HOME")) {
    root = devices.root / "session";
    runtime = root / "runtime";
    config = root / "config";
    fs::create_directories(runtime);
    // The umask shapes what create_directories grants; a runtime folder must be open to its owner
    // only.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(config);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TestEnvironment::~TestEnvironment() {
    Restore("XDG_RUNTIME_DIR", savedRuntime_);
    Restore("XDG_CONFIG_HOME", savedConfig_);
}

gui::TForm1Options TestEnvironment::Options(bool platformServices) const {
    gui::TForm1Options o;
    o.settingsEnvironment = TSettingsEnvironment{config.string(), std::string()};
    o.busLibraryFolder = BinDir();
    o.platformServices = platformServices;
    o.sysfsRoot = devices.sys.string();
    o.devRoot = devices.dev.string();
    return o;
}

fs::path TestEnvironment::iniPath() const { return config / "Tarvix" / "KORVEN" / "KORVEN.INI"; }

void TestEnvironment::writeIni(const std::string& text) const {
    fs::create_directories(iniPath().parent_path());
    std::ofstream(iniPath(), std::ios::binary | std::ios::trunc) << text;
}

bool TestEnvironment::iniExists() const { return fs::exists(iniPath()); }

// The first match wins, ignoring case; a missing file gives nothing, an empty value an empty
// string. Splitting at the first '=' turns "Key = a=b" into "a=b".
std::optional<std::string> TestEnvironment::iniValue(const std::string& section, const std::string& key) const {
    std::ifstream in(iniPath(), std::ios::binary);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (!line.empty() && line.front() == '[') {
            inSection = Lower(line) == "[" + Lower(section) + "]";
            continue;
        }
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos && Lower(Trim(line.substr(0, eq))) == Lower(key))
            return Trim(line.substr(eq + 1));
    }
    return std::nullopt;
}

DialogRecorder::DialogRecorder(int a) : answer(a) {
    // The responder holds this and reads answer at each dialog, so a test can change the reply
    // midway.
    gui::SetDialogResponder([this](const gui::DialogRequest& r) {
        seen.push_back(r);
        return answer;
    });
}

// Drops the responder that points here; an earlier recorder's is not reinstated.
DialogRecorder::~DialogRecorder() { gui::SetDialogResponder({}); }

QString DialogRecorder::summary() const {
    QStringList lines;
    for (const auto& r : seen) lines << r.caption + ": " + r.text;
    return lines.join(" | ");
}

bool DialogRecorder::saw(const QString& caption, const QString& text) const {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const gui::DialogRequest& r) { return r.caption == caption && r.text == text; });
}

bool SelectPort(gui::TForm1& w, const QString& name) {
    const int i = w.FindPortItem(name);
    // Index -1 would clear the combo box's selection, so an unknown name leaves it untouched.
    if (i < 0) return false;
    w.ComboPortNum->setCurrentIndex(i);
    return true;
}

}  // namespace korven::gui::test
