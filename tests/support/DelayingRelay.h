#pragma once
// A slow network on the loopback: listens on 127.0.0.1 at a free port and passes every byte to and from a
// server at another loopback port, each piece no sooner than `delay` after it arrived, in both directions.
// Connections are taken by the kernel at once, as on a network whose handshake is quick while the server
// behind it is slow to pass bytes on. One client at a time.

#include <chrono>
#include <cstdint>
#include <thread>

namespace korven::testsupport {

class DelayingRelay {
public:
    DelayingRelay(std::uint16_t serverPort, std::chrono::milliseconds delay);
    ~DelayingRelay();
    DelayingRelay(const DelayingRelay&) = delete;
    DelayingRelay& operator=(const DelayingRelay&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void run();

    std::uint16_t serverPort_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace korven::testsupport
