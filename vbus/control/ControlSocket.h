#pragma once
// The control socket of a running virtual bus: a Unix stream socket (mode 0600) that takes the text
// commands of ControlCommands.h. Only peers running as the same user are served; a line longer than
// 512 bytes ends the connection with an error, and at most 8 clients are served at a time. No client can
// hold the socket: replies are sent without blocking (a client that lets more than kMaxPending bytes of
// replies pile up unread is dropped), a client silent for kIdleTimeout is dropped, and a ninth client
// takes the place of the one silent longest.

#include "vbus/bus/VirtualBus.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace korven::vbus {

class ControlSocket {
public:
    static constexpr std::size_t kMaxLine = 512;
    static constexpr std::size_t kMaxClients = 8;
    static constexpr std::size_t kMaxPending = 64 * 1024;
    static constexpr std::chrono::milliseconds kIdleTimeout{10'000};

    // Binds `path` (replacing a leftover socket file) and starts serving. `onQuit` runs on the socket's
    // thread when a client sends "quit". Throws std::system_error on failure.
    ControlSocket(VirtualBus& bus, std::filesystem::path path, std::function<void()> onQuit);
    ~ControlSocket();  // stops serving and removes the socket file
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    struct Client;
    void run();

    VirtualBus& bus_;
    std::filesystem::path path_;
    std::function<void()> onQuit_;
    int listen_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace korven::vbus
