#pragma once
// Ctrl-C (SIGINT) and SIGTERM held while the tool changes a device or a file, so that it ends between two
// steps and not in the middle of one. While an object lives the two signals are blocked in the tool's
// threads (those made meanwhile too) and wait to be taken by received(); the previous mask comes back
// when it goes, a signal taken by then no longer ends the process.

#include "common/UniqueFd.h"

#include <signal.h>

namespace korven::cli {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal received so far (SIGINT or SIGTERM), 0 when none; never waits.
    int received();
    // The exit status of a tool ended by `signal`: 128 + its number, as a shell reports it.
    static int exitStatus(int signal) { return 128 + signal; }

private:
    sigset_t previous_{};
    UniqueFd fd_;
    int received_ = 0;
};

}  // namespace korven::cli
