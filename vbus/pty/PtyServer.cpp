/*
 * Moves bytes between the terminal and the simulated bus on one thread that sleeps in poll. Input
 * is split into packets by stream_, the bus answers with replies that carry a leaving time, and
 * these wait in waiting_ until the timer wakes the thread. Due bytes go to output_ and from there
 * to the client, either directly or through the optional adapter model, which sets its own arrival
 * times. The queues have no lock because the loop thread alone uses them once it has started;
 * stop() reaches it only through the wake_ descriptor.
 */
#include "PtyServer.h"

#include "LineRate.h"
#include "PromptWakeups.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cerrno>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace korven::vbus {

namespace {

// Bytes held for a client that is not reading: 1 << 20 is 1048576. A block that would pass this
// limit is dropped whole, not cut.
constexpr std::size_t kMaxHeldOutput = 1 << 20;

// How long the line must stay silent before an unfinished frame is given up (a receiver's time-out).
constexpr auto kSilence = std::chrono::milliseconds(20);

// Splits a time into seconds and nanoseconds: 2500000000 ns becomes 2 s and 500000000 ns. The
// timer uses absolute CLOCK_MONOTONIC times, so Clock must count from the same epoch.
timespec ToTimespec(Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return ts;
}

}  // namespace

PtyServer::PtyServer(VirtualBus& bus, std::chrono::microseconds adapterLatency, bool tap)
    : bus_(bus), tap_(tap ? std::make_unique<TapPort>() : nullptr) {
    if (adapterLatency > std::chrono::microseconds::zero()) adapter_.emplace(adapterLatency, Clock::now());
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    closes_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (timer_ < 0 || wake_ < 0 || closes_ < 0 ||
        ::inotify_add_watch(closes_, port_.slavePath().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        // Saved first, because close() may change errno. The destructor does not run after a throw
        // here, so the descriptors are closed by hand.
        const int e = errno;
        for (int fd : {timer_, wake_, closes_})
            if (fd >= 0) ::close(fd);
        throw std::system_error(e, std::generic_category(), "bus timers");
    }
    // Started last: run() uses the descriptors, the port and the adapter straight away.
    thread_ = std::thread([this] { run(); });
}

PtyServer::~PtyServer() {
    stop();
    ::close(timer_);
    ::close(wake_);
    ::close(closes_);
}

void PtyServer::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
}

void PtyServer::run() {
    RequestPromptWakeups();
    std::array<pollfd, 5> fds{};
    fds[0] = {port_.master(), POLLIN, 0};
    fds[1] = {timer_, POLLIN, 0};
    fds[2] = {wake_, POLLIN, 0};
    fds[3] = {closes_, POLLIN, 0};
    // poll skips a negative descriptor, so without a tap this slot stays silent.
    fds[4] = {tap_ ? tap_->fd() : -1, POLLIN, 0};
    while (true) {
        // Room for writing is asked for only while bytes are held; otherwise a writable terminal
        // would wake the loop without end.
        fds[0].events = static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT));
        fds[4].events = static_cast<short>(POLLIN | (tap_ && tap_->holding() ? POLLOUT : 0));
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the other work, so stopping abandons replies still waiting and output not
        // yet written.
        if ((fds[2].revents & POLLIN) != 0) return;
        if ((fds[1].revents & POLLIN) != 0) {
            // The count is not used, but an unread timer would stay readable and make poll return
            // at once.
            std::uint64_t expirations = 0;
            [[maybe_unused]] const auto n = ::read(timer_, &expirations, sizeof expirations);
        }
        if ((fds[3].revents & POLLIN) != 0) {
            std::array<char, 4096> events{};
            // Only the fact that someone closed the slave matters, so the events are drained
            // unread.
            while (::read(closes_, events.data(), events.size()) > 0) {
            }
            port_.releaseExclusive();
        }
        // Input comes before sendDue, so a reply that is already due goes out in the same pass,
        // and armTimer comes last to see the final state of the queues.
        if ((fds[0].revents & POLLIN) != 0) readInput();
        sendDue();
        if ((fds[0].revents & POLLOUT) != 0 || !output_.empty()) flushOutput();
        if (tap_ && fds[4].revents != 0) tap_->service();
        armTimer();
    }
}

void PtyServer::readInput() {
    std::vector<std::uint8_t>& buffer = inputBuffer_;
    // A bounded number of reads per wake-up, so that a client writing without pause cannot hold back the
    // replies that are due.
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::read(port_.master(), buffer.data(), buffer.size());
        if (n <= 0) return;  // EAGAIN: drained; EIO: no slave open (cannot last: one is held)
        Clock::time_point seen = Clock::now();
        if (adapter_) seen += UsbAdapter::outDelay(static_cast<std::size_t>(n));
        if (tap_) tap_->copy(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        dispatch(stream_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n))), seen);
        // Leftover bytes of an unfinished frame start the silence time-out; a read that completes
        // the frame cancels it.
        idleDue_ = stream_.pending() > 0;
        lastInput_ = seen;
    }
}

void PtyServer::dispatch(const std::vector<StreamEvent>& events, Clock::time_point seen) {
    if (events.empty()) return;
    // Read afresh for each batch, since a client may change the rate at any time; 0 stands for a
    // rate that could not be read.
    const std::uint32_t rate = ReadLineRate(port_.master()).value_or(0);
    for (const StreamEvent& e : events) {
        std::vector<ScheduledReply> replies =
            e.packet ? bus_.handle(*e.packet, rate, seen, line_)
                     : bus_.handleChecksumFault(e.version, e.faultId, e.wireBytes, rate, seen, line_);
        for (auto& r : replies) {
            // The adapter needs the bytes before the reply is moved into waiting_ on the next
            // line.
            if (adapter_) adapter_->fromLine(r.bytes, r.leaves, rate);
            waiting_.emplace(r.leaves, std::move(r));
        }
    }
}

void PtyServer::sendDue() {
    const Clock::time_point now = Clock::now();
    // When the adapter pushes lastInput_ into the future, the difference is negative and the
    // time-out simply waits longer.
    if (idleDue_ && now - lastInput_ >= kSilence) {
        idleDue_ = false;
        dispatch(stream_.idle(), now);
    }
    while (!waiting_.empty() && waiting_.begin()->first <= now) {
        ScheduledReply reply = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        // With an adapter the bytes were already handed over in dispatch, so only the completion
        // below happens at the leaving time.
        if (!adapter_ && output_.size() + reply.bytes.size() <= kMaxHeldOutput)
            output_.insert(output_.end(), reply.bytes.begin(), reply.bytes.end());
        // Runs even when the bytes were dropped, so the bus still learns that the reply has left.
        bus_.complete(reply);
    }
    if (adapter_) {
        std::deque<std::uint8_t> arrived;
        adapter_->takeDue(now, arrived);
        if (output_.size() + arrived.size() <= kMaxHeldOutput) output_.insert(output_.end(), arrived.begin(), arrived.end());
    }
}

void PtyServer::flushOutput() {
    while (!output_.empty()) {
        std::vector<std::uint8_t>& chunk = outputChunk_;
        const std::size_t n = std::min(chunk.size(), output_.size());
        std::copy_n(output_.begin(), n, chunk.begin());
        const ssize_t written = ::write(port_.master(), chunk.data(), n);
        if (written <= 0) return;  // the client is not reading: wait for room
        // The tap gets only what the terminal accepted, so a partial write is not copied twice
        // when the rest is retried.
        if (tap_) tap_->copy(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(written)));
        output_.erase(output_.begin(), output_.begin() + written);
    }
}

// Sets the timer to the earliest of three times: the next waiting reply, the adapter's next
// delivery and the end of the silence time-out. With none of them, the zeroed entry disarms it. A
// time already past fires at once.
void PtyServer::armTimer() {
    itimerspec entry{};
    std::optional<Clock::time_point> next;
    if (!waiting_.empty()) next = waiting_.begin()->first;
    if (const auto due = adapter_ ? adapter_->nextDue() : std::nullopt; due && (!next || *due < *next)) next = due;
    if (idleDue_) {
        const Clock::time_point giveUp = lastInput_ + kSilence;
        if (!next || giveUp < *next) next = giveUp;
    }
    if (next) {
        entry.it_value = ToTimespec(*next);
        // An all-zero time would disarm the timer instead of firing it.
        if (entry.it_value.tv_sec == 0 && entry.it_value.tv_nsec == 0) entry.it_value.tv_nsec = 1;
    }
    ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &entry, nullptr);
}

}  // namespace korven::vbus
