/*
 * Spawns a program with two pipes as its standard input and output and talks to it in whole lines.
 * Output is collected in a buffer that outlives each read call, so text beyond the returned line
 * waits for the next one. Timed calls turn their timeout into a deadline on the steady clock and
 * poll for what is left of it. Once the exit status has been collected it is kept, and from then
 * on no signal is sent to that process id.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korven::testsupport {
using Clock = std::chrono::steady_clock;

namespace {

// Clamped at zero because poll takes a negative timeout as "wait without limit", which would turn
// a missed deadline into a hang.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    // A child that died must fail the test, not kill it when we write to its input.
    ::signal(SIGPIPE, SIG_IGN);
    // Both pipes are close-on-exec, so the child keeps only the copies made on descriptors 0 and
    // 1. If it inherited the write end of its own input, it would never see that input end. A
    // failure here or below returns with pid_ still -1, which started() reports as false.
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    // Keyed by variable name with the whole entry as value, so a later entry replaces an earlier
    // one: an inherited "A=1" followed by "A=2" from env leaves only "A=2".
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        vars[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : env) vars[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> envStrings;
    for (auto& [name, entry] : vars) envStrings.push_back(entry);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // These arrays point into argStrings and envStrings, which must not change or go away before
    // the spawn call.
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    // posix_spawn returns its error code directly and doesn't search PATH. The child's pipe ends
    // are closed here afterwards in either case; with out[1] left open, reading would never reach
    // the end of the output.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    pid_ = pid;
    // On a kernel without this call the result is -1, and waitExit falls back to looking every 10
    // ms.
    exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    input_ = in[1];
    output_ = out[0];
}

ChildProcess::~ChildProcess() {
    if (input_ >= 0) ::close(input_);
    // A child whose status was collected is already reaped and its id may belong to another
    // process, so it is left alone. Otherwise the kill is followed by a blocking waitpid, which
    // leaves no zombie behind.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::kill(pid_, SIGCONT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
    if (exitFd_ >= 0) ::close(exitFd_);
}

bool ChildProcess::writeLine(std::string_view line) {
    if (input_ < 0) return false;
    std::string text(line);
    text.push_back('\n');
    std::size_t done = 0;
    // A pipe may take only part of the text, so the loop goes on from what was written and starts
    // again after an interrupting signal.
    while (done < text.size()) {
        const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the pipe is looked at, so lines already received are
        // returned even with a zero timeout or after the output has ended. From a chunk "a\nb\nc"
        // two calls give "a" and "b", while "c" stays until its newline arrives; an unfinished
        // last line is never returned.
        if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        if (output_ < 0) return std::nullopt;
        pollfd p{output_, POLLIN, 0};
        const int rc = ::poll(&p, 1, MsLeft(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(output_, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(output_);
            // Marks the end of the output; the next turn of the loop then returns nothing, as do
            // later calls once the buffer holds no full line.
            output_ = -1;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ChildProcess::readUntil(std::string_view prefix, std::chrono::milliseconds timeout) {
    // One deadline covers all the lines together, so a child that keeps printing other lines can't
    // stretch the wait.
    const Clock::time_point deadline = Clock::now() + timeout;
    skipped_.clear();
    for (;;) {
        std::optional<std::string> line = readLine(std::chrono::milliseconds(MsLeft(deadline)));
        if (!line) return std::nullopt;
        if (line->starts_with(prefix)) return line;
        skipped_.push_back(*line);
    }
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (status_ || pid_ <= 0) return status_;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
        if (rc == pid_) {
            // An exit code of 3 gives 3, and an end by SIGKILL, signal 9, gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        // Checked after waitpid, so a zero timeout still notices a child that has already ended.
        if (rc < 0 || Clock::now() >= deadline) return std::nullopt;
        // The process descriptor becomes readable when the child ends.
        if (exitFd_ >= 0) {
            pollfd p{exitFd_, POLLIN, 0};
            ::poll(&p, 1, MsLeft(deadline));
        } else {
            ::poll(nullptr, 0, 10);  // no process descriptor: look again shortly
        }
    }
}

void ChildProcess::signal(int signal) const {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

}  // namespace korven::testsupport
