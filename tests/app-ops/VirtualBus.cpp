/*
 * Starts a korven-vbus child process, takes its two paths from the first two lines it prints, and
 * sends it commands over a control socket named after the first path. The constructor returns only
 * once both lines have arrived, so control() has its address from then on. Both kill() and the
 * destructor wait for the child after signalling it, so no zombie is left.
 */
#include "VirtualBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace korven::opstest {
namespace {

std::atomic<int> gCounter{0};

// Reads byte by byte so that nothing after the newline is lost to the next call. The timeout
// applies to the wait for each byte, not to the whole line.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) throw std::runtime_error("korven-vbus did not answer");
        char c = 0;
        if (::read(fd, &c, 1) <= 0) throw std::runtime_error("korven-vbus ended early");
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace

VirtualBus::VirtualBus(const std::vector<std::string>& extra) {
    name_ = "ops" + std::to_string(::getpid()) + "-" + std::to_string(gCounter++);
    std::vector<std::string> args = {std::string(KORVEN_BIN_DIR) + "/korven-vbus", "--name", name_};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The bus ends with the test process, also when the test dies.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, its death sends no signal, so the child
        // checks for that itself.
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
        throw std::runtime_error("cannot start korven-vbus");
    }
    try {
        linkPath_ = readLine(out[0], 10000);
        ptyPath_ = readLine(out[0], 10000);
    } catch (...) {
        ::close(out[0]);
        // No destructor runs when the constructor throws, so the child must be ended and reaped
        // here.
        kill();
        throw;
    }
    ::close(out[0]);
}

VirtualBus::~VirtualBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

void VirtualBus::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Keeps the destructor from signalling a process ID that the system may have given to another
    // process since.
    pid_ = -1;
}

std::string VirtualBus::control(const std::string& command) const {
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
            const std::string l = readLine(fd, 5000);
            answer += l + "\n";
            // Only the start of the line is compared: after "a" and "ok 1" the loop ends and both
            // lines are returned. An "error" line is returned too, not thrown.
            if (l.rfind("ok", 0) == 0 || l.rfind("error", 0) == 0) break;
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return answer;
}

}  // namespace korven::opstest
