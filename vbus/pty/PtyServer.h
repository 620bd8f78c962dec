#pragma once
// Serves a VirtualBus on a pseudo-terminal: a bus thread reads what clients write to the slave end,
// cuts it into packets, reads the line rate the client set (termios2 on the master), lets the bus answer,
// and writes each reply to the master at the moment the timing model gives (TimingModel.h), waiting on an
// absolute-time timerfd. Replies go out in order; if the client is not reading, at most 1 MiB is held
// back and anything beyond is dropped, as bytes nobody listens to are lost on a real line too.
// Whenever a client closes the terminal, an exclusive-use mark it left behind is lifted, so that the
// next client can open it as it could a real serial port.
// With an adapter latency the bytes pass a model of a USB serial adapter on their way (UsbAdapter.h).

#include "PtyPort.h"
#include "TapPort.h"
#include "UsbAdapter.h"
#include "vbus/bus/RequestStream.h"
#include "vbus/bus/TimingModel.h"
#include "vbus/bus/VirtualBus.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korven::vbus {

class PtyServer {
public:
    // Opens the pseudo-terminal (and a listening tap with `tap`) and starts the bus thread. Throws
    // std::system_error on failure. `adapterLatency` > 0 puts a USB adapter with that latency timer
    // between the line and the client.
    explicit PtyServer(VirtualBus& bus, std::chrono::microseconds adapterLatency = {}, bool tap = false);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    const std::string& slavePath() const { return port_.slavePath(); }
    // The listening tap's terminal; empty without one.
    std::string tapPath() const { return tap_ ? tap_->slavePath() : std::string(); }

    // Stops the bus thread (also done by the destructor). Replies still waiting are dropped.
    void stop();

private:
    void run();
    void readInput();
    void dispatch(const std::vector<StreamEvent>& events, Clock::time_point seen);
    void sendDue();
    void flushOutput();
    void armTimer();

    VirtualBus& bus_;
    PtyPort port_;
    std::unique_ptr<TapPort> tap_;
    int timer_ = -1;
    int wake_ = -1;
    int closes_ = -1;  // inotify: clients closing the slave
    RequestStream stream_;
    LineTimeline line_;
    std::multimap<Clock::time_point, ScheduledReply> waiting_;
    std::deque<std::uint8_t> output_;
    // Scratch buffers of the bus thread, kept so that a wake-up does not clear 80 kB before it reads.
    std::vector<std::uint8_t> inputBuffer_ = std::vector<std::uint8_t>(65536);
    std::vector<std::uint8_t> outputChunk_ = std::vector<std::uint8_t>(16384);
    bool idleDue_ = false;  // an unfinished frame waits for the line to fall silent
    Clock::time_point lastInput_{};
    std::optional<UsbAdapter> adapter_;
    std::thread thread_;
};

}  // namespace korven::vbus
