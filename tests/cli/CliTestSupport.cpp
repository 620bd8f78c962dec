/*
 * Starts korven-cli and korven-vbus as real processes and turns what they print into values a test
 * can compare. Most tests pass arguments through RunCli and feed the captured text to the line,
 * field or JSON parsers. The signal path works differently: it forks the tool itself with output
 * going to files, polls /proc until the tool blocks the signal, then sends it and collects the
 * exit status. The parsers keep no state between calls.
 */
#include "CliTestSupport.h"

#include "tests/support/TempDir.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <atomic>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace korven::cli::test {
namespace {

// The process ID separates test programs running at the same time, the counter the buses within
// one program: process 4711 gets cli-test-4711-0, then cli-test-4711-1.
std::string uniqueBusName() {
    static std::atomic<int> counter{0};
    return "cli-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

// Whether process `pid` runs korven-cli and holds `signal` blocked (its SigBlk mask in /proc). Until the
// child of fork() has become korven-cli its mask is the test's (a sanitizer's runtime blocks every signal
// there for a moment), which says nothing about the tool.
bool holdsBlocked(pid_t pid, int signal) {
    // A process that is already gone leaves the name empty, which counts as not blocked.
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    if (name != "korven-cli") return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The mask is hexadecimal with signal n at bit n - 1: SIGINT (2) alone reads as 2, and
    // shifting it right by 1 leaves the tested bit lowest.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1U) != 0;
    return false;
}

// korven-cli started with its standard output and error on the descriptors given.
pid_t spawnCli(const std::vector<std::string>& args, int out, int err) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The strings must outlive the pointers taken from them, so the list is complete before argv
    // is filled; execv needs the closing null.
    std::vector<std::string> all{std::string(KORVEN_BIN_DIR) + "/korven-cli"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// korven-cli run to its end, `signal` sent to it as soon as it holds that signal blocked (it does so while it
// changes devices or files).
ProcessResult runSignalled(const std::vector<std::string>& args, int signal, const std::filesystem::path& dir) {
    const auto outPath = dir / "signalled.out";
    const auto errPath = dir / "signalled.err";
    // Close-on-exec drops this descriptor in the tool, while the copies dup2 makes on 1 and 2 stay
    // open.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawnCli(args, out, err);
    ::close(out);
    ::close(err);
    ProcessResult r;
    int status = 0;
    bool sent = false;
    // waitpid gives 0 while the child runs; 60000 rounds of 2 ms bound the wait at about two
    // minutes.
    for (int i = 0; i < 60000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        // The child is not yet reaped here, so its process ID cannot have passed to another
        // process. A blocked signal stays pending until the tool unblocks it.
        if (!sent && holdsBlocked(pid, signal)) sent = ::kill(pid, signal) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!sent) ADD_FAILURE() << "the signal was not sent";
    // An end by a signal shows as -1, apart from every real exit code.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testsupport::ReadText(outPath);
    r.err = testsupport::ReadText(errPath);
    return r;
}

ProcessResult RunCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    std::vector<std::string> argv{std::string(KORVEN_BIN_DIR) + "/korven-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, timeout);
}

// name_ is declared before process_, so it is ready when the arguments are built. The bus prints
// its link first and its pty second; unless both arrive in time, both stay empty and ready() is
// false.
DemoBus::DemoBus()
    : name_(uniqueBusName()),
      process_({std::string(KORVEN_BIN_DIR) + "/korven-vbus", "--demo", "--name", name_}) {
    const auto link = process_.readLine(std::chrono::seconds(20));
    const auto pty = process_.readLine(std::chrono::seconds(5));
    if (link && pty) {
        link_ = *link;
        pty_ = *pty;
    }
}

std::optional<QJsonArray> ParseJsonArray(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

std::optional<QJsonObject> ParseJsonObject(const std::string& line) {
    // Text that does not parse gives a null document, which is no object, so no separate error
    // check is needed.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

// A missing key and a value that is not a string both give an empty string.
std::string Str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString().toStdString(); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Empty fields are kept, so a row with an empty value text still has three; an empty line gives
// one empty field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const auto tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

std::vector<std::string> Said(const std::string& text) {
    // The summary matches lazily so that a trailing round trip falls to the last group: "0.001234
    // -> 1 PING  0.512 ms" becomes "-> 1 PING". Lines of another shape are dropped.
    static const std::regex kLine(R"(^ *\d+\.\d{6} (->|<-|!!) (\S+) +(.*?)(  \d+\.\d{3} ms)?$)");
    std::vector<std::string> out;
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, kLine)) out.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
    return out;
}

}  // namespace korven::cli::test
