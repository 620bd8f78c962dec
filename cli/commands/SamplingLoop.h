#pragma once
// What the sampling commands (watch, top) share: Ctrl-C and SIGTERM ending the loop after the sample under
// way, the pause until the next sample, and the list of device IDs they are given.

#include <chrono>
#include <csignal>
#include <string_view>
#include <vector>

namespace korven::cli {

// While an object lives, Ctrl-C, SIGTERM and SIGPIPE (the output closed) only mark a stop, so that the
// loop ends after the sample under way with its files complete; the previous handlers come back after.
class StopOnSignal {
public:
    StopOnSignal();
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;
    bool requested() const;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldPipe_ {};
};

// Waits until `when` or a stop signal, whichever comes first.
void PauseUntil(std::chrono::steady_clock::time_point when, const StopOnSignal& stop);

// "1,2,5-7": device IDs in the order given, each once; a usage error names `option` otherwise.
std::vector<int> DeviceIdList(std::string_view text, std::string_view option);

}  // namespace korven::cli
