#pragma once
// A child process for tests: started with extra environment, fed lines on its standard input, read
// line by line from its standard output, each wait bounded so that a faulty child fails the test
// instead of hanging it. The child is killed when the object goes.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korven::testsupport {

class ChildProcess {
public:
    // Starts `program` with `args`; `env` entries ("NAME=value") are added to (or replace in) the
    // inherited environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }

    bool writeLine(std::string_view line);

    // The next output line, or nothing when the output ends or `timeout` passes first.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads lines until one starts with `prefix` and returns it; the lines skipped are kept in skipped().
    std::optional<std::string> readUntil(std::string_view prefix,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    [[nodiscard]] const std::vector<std::string>& skipped() const { return skipped_; }

    // Exit status (or 128 + signal) once the child has ended, nothing if it still runs after `timeout`.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void signal(int signal) const;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int exitFd_ = -1;  // process descriptor: readable once the child has ended
    std::string buffer_;
    std::vector<std::string> skipped_;
    std::optional<int> status_;
};

}  // namespace korven::testsupport
