#pragma once
// What the end-to-end tests of korven-cli share: running the tool, a demo virtual bus of its own, and
// reading the tool's output.

#include "tests/support/Subprocess.h"

#include <QJsonArray>
#include <QJsonObject>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korven::cli::test {

using testsupport::BackgroundProcess;
using testsupport::ProcessResult;
using testsupport::RunProcess;

// Runs korven-cli from the build's bin folder with the given arguments.
ProcessResult RunCli(const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout = std::chrono::seconds(120));

// Whether process `pid` runs korven-cli and holds `signal` blocked (as it does while it changes devices or
// files).
bool holdsBlocked(pid_t pid, int signal);
// korven-cli started with its standard output and error on the descriptors given.
pid_t spawnCli(const std::vector<std::string>& args, int out, int err);
// korven-cli run to its end, `signal` sent to it as soon as it holds that signal blocked; its output kept in
// files of `dir`.
ProcessResult runSignalled(const std::vector<std::string>& args, int signal, const std::filesystem::path& dir);

// `korven-vbus --demo` under a name no other test uses, running until destroyed.
class DemoBus {
public:
    DemoBus();
    bool ready() const { return !pty_.empty(); }
    const std::string& name() const { return name_; }
    const std::string& link() const { return link_; }
    const std::string& pty() const { return pty_; }

private:
    std::string name_;
    BackgroundProcess process_;
    std::string link_;
    std::string pty_;
};

// The tool's JSON output as an array of objects; nothing when it is not valid JSON or not an array.
std::optional<QJsonArray> ParseJsonArray(const std::string& text);
// One line of JSON output (discover and assign print one object a line); nothing when it is not an object.
std::optional<QJsonObject> ParseJsonObject(const std::string& line);
std::string Str(const QJsonObject& o, const char* key);

// Lines of text output, and the tab-separated fields of one line.
std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Fields(const std::string& line);

// What the lines of a trace or of sniff say, without their time and round trip: direction, ID and summary.
std::vector<std::string> Said(const std::string& text);

// The reply time-out offsets the tests give the tool: room for a loaded test machine, where the virtual
// bus's threads may be scheduled late. Scans use a smaller one, as every silent ID waits it out.
inline const std::string kTestOffset = "100";
inline const std::string kScanOffset = "15";

}  // namespace korven::cli::test
