/*
 * Runs the virtual bus program as a child process and talks to it. The constructor starts it with
 * its devices and waits for two lines on its standard output, the link and the pseudo-terminal
 * path, so a finished object has a bus that has announced itself. Each control command then uses a
 * fresh connection to a socket named after the link. The destructor ends the child and waits for
 * it.
 */
#include "VirtualBusProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace korven::testbus {

namespace {

// Tells apart the buses of one process, as the process ID does for parallel test runs:
// buslib-4321-0, then buslib-4321-1.
std::atomic<int> gCounter{0};

// One line from fd within the time limit, without the newline.
std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) throw std::runtime_error("korven-vbus did not answer");
        char c = 0;
        // One byte at a time, because a larger read could swallow the start of the next line, and
        // nothing is kept between calls.
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) throw std::runtime_error("korven-vbus ended early");
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace

std::string VirtualBusProcess::Executable() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("KORVEN_VBUS"); env && *env) return env;
    return std::string(KORVEN_BIN_DIR) + "/korven-vbus";
}

bool VirtualBusProcess::Available() { return ::access(Executable().c_str(), X_OK) == 0; }

VirtualBusProcess::VirtualBusProcess(const std::vector<std::string>& specs) {
    const std::string name = "buslib-" + std::to_string(::getpid()) + "-" + std::to_string(gCounter++);
    std::vector<std::string> args = {Executable(), "--name", name};
    for (const std::string& s : specs) {
        args.push_back("--device");
        args.push_back(s);
    }
    // These pointers lead into the strings of args, which must not change before the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Both pipe ends close on exec in the child; the copy made onto its standard output does not
    // inherit that flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    // The destructor does not run when a constructor throws, so the child has to be killed and
    // reaped here.
    try {
        linkPath_ = ReadLine(out[0], 10000);
        ptyPath_ = ReadLine(out[0], 10000);
    } catch (...) {
        ::close(out[0]);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw;
    }
    ::close(out[0]);
}

VirtualBusProcess::~VirtualBusProcess() {
    // Also guards the kill: a pid of -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string VirtualBusProcess::Control(const std::string& command) const {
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
            const std::string l = ReadLine(fd, 5000);
            answer += l + "\n";
            // Tests for a prefix, so a final line such as "error ..." with a message ends the
            // answer too.
            if (l.rfind("ok", 0) == 0 || l.rfind("error", 0) == 0) break;
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return answer;
}

}  // namespace korven::testbus
