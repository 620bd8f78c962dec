/*
 * Runs child processes through posix_spawn and reads their output from pipes. RunProcess handles a
 * child from start to reaping: it drains both pipes in one poll loop under one deadline, then
 * waits for the child. BackgroundProcess spreads the same life over an object: the constructor
 * spawns, readLine takes text from the pipe through a buffer, and the destructor ends and reaps
 * the child. The parent closes its write ends right after the spawn, because a reader sees end of
 * file only when no writer is left.
 */
#include "Subprocess.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korven::testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as no limit; with 0 it still reports data
// that is already there.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The pointers refer into the caller's strings, which must outlive their use.
std::vector<char*> argvOf(const std::vector<std::string>& argv) {
    std::vector<char*> v;
    for (const auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Spawns with the given descriptors as standard output and error (-1: inherit).
pid_t spawn(const std::vector<std::string>& argv, int outFd, int errFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe ends are close-on-exec but their dup2 copies are not, so the child holds the pipe
    // only as a standard descriptor.
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = -1;
    auto args = argvOf(argv);
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ProcessResult result;
    std::array<int, 2> outPipe{-1, -1};
    std::array<int, 2> errPipe{-1, -1};
    if (pipe2(outPipe.data(), O_CLOEXEC) != 0 || pipe2(errPipe.data(), O_CLOEXEC) != 0) return result;
    const pid_t pid = spawn(argv, outPipe[1], errPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    const auto deadline = Clock::now() + timeout;
    // Both pipes are polled together: reading one to its end first could block for ever on a child
    // that has filled the other.
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const int n = poll(fds.data(), fds.size(), msLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A hang-up sets revents too, so a closed pipe reaches the read below, which returns 0
            // and retires the entry; poll skips entries whose descriptor is negative.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::array<char, 4096> buf{};
            const ssize_t got = read(fds[i].fd, buf.data(), buf.size());
            if (got > 0) {
                sinks[i]->append(buf.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = result.timedOut ? -1 : exitCodeOf(status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    std::array<int, 2> outPipe{-1, -1};
    if (pipe2(outPipe.data(), O_CLOEXEC) != 0) return;
    pid_ = spawn(argv, outPipe[1], -1);
    close(outPipe[1]);
    out_ = outPipe[0];
    // The descriptor becomes readable when the process ends, which gives the destructor a wait
    // with a time limit.
    if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) kill(pid_, SIGKILL);
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (pidfd_ >= 0) close(pidfd_);
    if (out_ >= 0) close(out_);
}

void BackgroundProcess::signal(int number) {
    if (pid_ > 0) kill(pid_, number);
}

std::optional<std::string> BackgroundProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered lines are served before any new read: "a\nb\nc" gives "a", then "b", while "c"
        // stays until its newline arrives.
        if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        const int n = poll(&p, 1, msLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        std::array<char, 1024> buf{};
        const ssize_t got = read(out_, buf.data(), buf.size());
        if (got <= 0) return std::nullopt;
        buffered_.append(buf.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace korven::testsupport
