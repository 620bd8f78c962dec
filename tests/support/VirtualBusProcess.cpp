/*
 * Starts the bus program as a child, learns its link and terminal path from the two lines it
 * prints, and then steers it by signals and over a Unix socket. The constructor reports failure by
 * leaving both paths empty. They stay set after the process has ended, so started() tells that the
 * bus came up, not that it still runs. stop() falls back on kill(), and both reset pid_ once the
 * child is reaped, which makes repeated calls harmless.
 */
#include "VirtualBusProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace korven::testsupport {
namespace {

// Combined with the process ID this gives names such as test4711-0 and test4711-1; being atomic,
// it hands no number out twice.
std::atomic<int> gCounter{0};

// One line from fd within the time limit, without the newline; nothing on silence or end.
std::optional<std::string> readLine(int fd, int timeoutMs) {
    // Reads byte by byte so that nothing behind the newline is consumed and the next call finds
    // the following line whole. The limit applies to each wait for a byte.
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        char c = 0;
        if (::read(fd, &c, 1) <= 0) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace

std::vector<std::string> VirtualBusProcess::deviceArgs(const std::vector<std::string>& specs) {
    std::vector<std::string> args;
    for (const std::string& s : specs) {
        args.push_back("--device");
        args.push_back(s);
    }
    return args;
}

std::vector<std::string> VirtualBusProcess::adapterArgs(const std::vector<std::string>& specs) {
    std::vector<std::string> args{"--latency", "1"};
    // The moved strings belong to the temporary vector, which lives until the loop ends.
    for (std::string& a : deviceArgs(specs)) args.push_back(std::move(a));
    return args;
}

std::string VirtualBusProcess::executable() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("KORVEN_VBUS"); env && *env) return env;
    return std::string(KORVEN_BIN_DIR) + "/korven-vbus";
}

bool VirtualBusProcess::available() { return ::access(executable().c_str(), X_OK) == 0; }

VirtualBusProcess::VirtualBusProcess(std::vector<std::string> extra, std::string name) : name_(std::move(name)) {
    if (name_.empty()) name_ = "test" + std::to_string(::getpid()) + "-" + std::to_string(gCounter++);
    std::vector<std::string> args = {executable(), "--name", name_};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // The close-on-exec flag keeps the pipe out of other programs; the copy that dup2 puts on
    // standard output lacks the flag and survives.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    // The bus ends with the test process, also when the test dies.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; a changed parent ID
        // reveals that.
        if (::getppid() != parent) ::_exit(1);
        ::dup2(out[1], STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
        ::close(out[0]);
        return;
    }
    const auto link = readLine(out[0], 10000);
    const auto pty = link ? readLine(out[0], 10000) : std::nullopt;
    ::close(out[0]);
    // A failed exec also ends here: the child's exit closes the pipe, and kill() reaps it.
    if (!link || !pty) {
        kill();
        return;
    }
    linkPath_ = *link;
    ptyPath_ = *pty;
}

VirtualBusProcess::~VirtualBusProcess() { stop(); }

bool VirtualBusProcess::stop() {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGTERM);
    // Up to ten seconds for an orderly end, then at once.
    for (int i = 0; i < 1000; ++i) {
        // Zero means still running; 1000 rounds of 10 ms make the ten seconds.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill();
    return false;
}

void VirtualBusProcess::kill() {
    // Passing -1 to the system call would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string VirtualBusProcess::control(const std::string& command) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = linkPath_ + ".ctl";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string answer;
    try {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot reach " + path);
        const std::string line = command + "\n";
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("control write");
        for (;;) {
            const auto l = readLine(fd, 5000);
            if (!l) throw std::runtime_error("no answer from " + path);
            answer += *l + "\n";
            // Only the beginning of the line counts, so text may follow either word.
            if (l->rfind("ok", 0) == 0 || l->rfind("error", 0) == 0) break;
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return answer;
}

}  // namespace korven::testsupport
