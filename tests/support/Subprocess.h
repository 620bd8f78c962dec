#pragma once
// Real child processes for the end-to-end tests: run one to its end and collect its output, or keep one
// running in the background and read its standard output line by line.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace korven::testsupport {

struct ProcessResult {
    int exitCode = -1;      // -1 when the process did not exit normally (signal, time-out)
    bool timedOut = false;  // killed after the time-out
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with its arguments; kills it when it runs longer than `timeout`.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// A process whose standard output is a pipe the test reads; its standard error goes to the test's.
// The destructor ends it with SIGTERM (SIGKILL after five seconds) and reaps it.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    ~BackgroundProcess();

    bool started() const { return pid_ > 0; }
    // Sends it a signal (SIGINT: as Ctrl-C does).
    void signal(int number);
    // The next line of its standard output, or nothing at its end or after the time-out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int out_ = -1;
    std::string buffered_;
};

}  // namespace korven::testsupport
