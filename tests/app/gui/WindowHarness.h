#pragma once
// A main window for the bus-operation tests: its own settings file, the real bus libraries from bin/,
// dialogs answered by the test, and the port opened on a virtual bus.

#include "app/widgets/Dialogs.h"
#include "app/gui/MainWindow.h"
#include "tests/support/VirtualBusProcess.h"

#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korven::gui::test {

using testsupport::VirtualBusProcess;

// Sets the runtime and configuration folders (temporary, private) and the offscreen platform. Call once,
// before the QApplication exists.
void PrepareEnvironment();

struct WindowSetup {
    int generation = 1;
    bool over3m = false;
    bool sysWrite = false;
};

class WindowHarness {
public:
    explicit WindowHarness(WindowSetup setup = {});
    ~WindowHarness();

    gui::TForm1& w() { return *window_; }
    gui::TForm1* operator->() { return window_.get(); }

    // Opens the port on a virtual bus at a rate. The reply allowance of the bus library: generous by default,
    // so that a machine busy with other work still meets it; scans pass a short one.
    bool openPort(const VirtualBusProcess& bus, std::uint32_t rate, int timeoutOffsetMs = 100);

    // Dialogs seen so far (caption and text) and the answer the next ones get.
    struct Seen {
        QString caption;
        QString text;
        QString detail;
        std::optional<gui::DialogButton> defaultButton;
    };
    std::vector<Seen> dialogs;
    std::function<int(const gui::DialogRequest&)> answer;  // default: No to questions, OK otherwise
    bool sawDialog(const QString& text) const;
    // The dialog seen with this text, if any.
    const Seen* dialog(const QString& text) const;

    // Rates the port was moved to, in order (from the rate box).
    std::vector<std::uint32_t> rates;

    // The device list as "id model rate" lines.
    std::vector<std::string> deviceList() const;
    // Value text of the grid row of an address ("" when the address has no row).
    std::string valueText(int address);
    int gridRowOf(int address) const;
    // An edit as the grid runs it: the editor is chosen (the bus lock taken), then confirmed with a text.
    void editCell(int address, const QString& text);

private:
    QTemporaryDir config_;
    std::unique_ptr<gui::TForm1> window_;
};

// Waits while serving events until pred holds or the time is up.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs);

}  // namespace korven::gui::test
