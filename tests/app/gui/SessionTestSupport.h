#pragma once
// What the window tests share: a private runtime folder, configuration folder and device tree per test,
// the virtual bus as a real process, the settings file, and a recorder that answers the message dialogs.

#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualBusProcess.h"
#include "app/widgets/Dialogs.h"
#include "tests/support/FakeSysfs.h"
#include "app/gui/MainWindow.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korven::gui::test {

using testsupport::VirtualBusProcess;

// Where the test's own stand-in bus libraries are built: <folder>/noreset, <folder>/nosync.
std::filesystem::path StandInLibraryFolder(const std::string& variant);

// One test's surroundings. The constructor points XDG_RUNTIME_DIR and XDG_CONFIG_HOME at fresh folders
// (so that settings, virtual buses and the sharing channel never touch the user's own); make it before
// the window and before any virtual bus.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    // The window's options: the real bus libraries, this test's settings folder and its device tree
    // (which starts without hardware ports).
    gui::TForm1Options Options(bool platformServices = true) const;

    std::filesystem::path iniPath() const;
    void writeIni(const std::string& text) const;
    bool iniExists() const;
    // The value of `key` in `section` of the settings file as stored, nothing when absent.
    std::optional<std::string> iniValue(const std::string& section, const std::string& key) const;

    std::filesystem::path root;
    std::filesystem::path runtime;
    std::filesystem::path config;
    korven::testsupport::FakeSysfs devices;

private:
    std::optional<std::string> savedRuntime_;
    std::optional<std::string> savedConfig_;
};

// Answers every message dialog with `answer` and keeps what was asked.
class DialogRecorder {
public:
    explicit DialogRecorder(int answer = gui::dbOK);
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    std::vector<gui::DialogRequest> seen;
    int answer;

    // "CAPTION: text" of every dialog so far, for failure messages.
    QString summary() const;
    bool saw(const QString& caption, const QString& text) const;
};

// Selects the port entry `name`; false when it is not listed.
bool SelectPort(gui::TForm1& w, const QString& name);

// The test executable's bin folder (bus libraries, korven-vbus, the host program).
std::string BinDir();

}  // namespace korven::gui::test
