#pragma once
// Sole owner of the serial port's file descriptor. The shipped bus libraries carry their own (they
// include and link nothing from outside buslib/).

#include <unistd.h>

#include <utility>

namespace korven::buslib {

class PortFd {
public:
    PortFd() = default;
    explicit PortFd(int fd) : fd_(fd) {}
    PortFd(PortFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PortFd& operator=(PortFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    PortFd(const PortFd&) = delete;
    PortFd& operator=(const PortFd&) = delete;
    ~PortFd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

}  // namespace korven::buslib
