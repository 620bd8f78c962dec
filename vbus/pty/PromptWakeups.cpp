#include "PromptWakeups.h"

#include <linux/sched.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace korven::vbus {

namespace {

// The kernel's sched_attr (the C library has no wrapper for sched_setattr).
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};

constexpr std::uint64_t kSliceNs = 100'000;  // the shortest slice the scheduler grants
constexpr unsigned long kTimerSlackNs = 1000;

}  // namespace

void RequestPromptWakeups() {
    (void)::prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
    // The thread's nice value stays as it is: a process started with a lower priority keeps it.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (errno != 0) return;
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.nice = nice;
    attr.runtime = kSliceNs;
    (void)::syscall(SYS_sched_setattr, 0, &attr, 0U);
}

}  // namespace korven::vbus
