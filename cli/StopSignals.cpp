/*
 * Blocks two signals and collects them through a signalfd for as long as the object lives.
 * received() keeps the first signal it reads and returns it from then on; the destructor drains
 * the rest before it restores the saved mask.
 */
#include "StopSignals.h"

#include <pthread.h>
#include <sys/signalfd.h>

#include <cerrno>

namespace korven::cli {
namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = stopSet();
    // Blocking is what stops the default action; a signalfd alone would not keep the signal from
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    fd_ = UniqueFd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
}

StopSignals::~StopSignals() {
    // Every signal that came is taken, so that none ends the process once the mask is back.
    signalfd_siginfo info{};
    received();
    while (fd_.valid() && ::read(fd_.get(), &info, sizeof info) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int StopSignals::received() {
    if (received_ != 0 || !fd_.valid()) return received_;
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t n = ::read(fd_.get(), &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) {
            received_ = static_cast<int>(info.ssi_signo);
            return received_;
        }
        // An interrupted read is repeated. With nothing pending the non-blocking read fails at
        // once and the answer is 0.
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

}  // namespace korven::cli
