// The pause after a port-open notice: events are served, and the wait sleeps between them (the peer
// that must let the port go competes for the same processor).

#include "bus/sharing/WaitKeepingEventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <ctime>

namespace korven::sharing::test {
namespace {

std::chrono::nanoseconds ThreadCpuTime() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

TEST(WaitKeepingEventLoop, ServesEventsAndSleepsBetweenThem) {
    int argc = 1;
    char name[] = "wait_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    const auto cpuBefore = ThreadCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    WaitKeepingEventLoop(kPortOpenNoticeWait, QEventLoop::ExcludeUserInputEvents);
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    const auto cpu = ThreadCpuTime() - cpuBefore;

    EXPECT_GE(wall, kPortOpenNoticeWait);
    EXPECT_GE(ticks, 5);  // the timer went on meanwhile
    // A wait that spins uses the whole time; one that sleeps, next to nothing.
    EXPECT_LT(cpu * 20, wall) << std::chrono::duration<double, std::milli>(cpu).count() << " ms of CPU in "
                              << std::chrono::duration<double, std::milli>(wall).count() << " ms";
}

}  // namespace
}  // namespace korven::sharing::test
