/*
 * Runs a serial server program as a child process that offers a given device on a loopback port.
 * The constructor picks the port, writes the configuration and calls start(), which forks and then
 * watches the kernel's socket table until the port is listening. Port and configuration outlive
 * kill(), so a later start() brings the server back at the same url(). A positive pid_ marks a
 * child that has been started and not yet reaped.
 */
#include "SerialServerProcess.h"
#include "Loopback.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <thread>

namespace korven::testsupport {

namespace {

constexpr const char* kProgram = "/usr/sbin/ser2net";


// True once something listens at the port on 127.0.0.1, as the kernel's socket table shows it (a probing
// connection would take the server's one line for a moment).
bool Listening(std::uint16_t port) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // The state counts too, because an accepted connection has the same local address and port
        // as the listener.
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

}  // namespace

// The socket is bound but never listens or connects, so closing it leaves nothing that would keep
// the server from binding the port. Returns 0 when no port could be had.
std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t size = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool SerialServerProcess::available() { return ::access(kProgram, X_OK) == 0; }

SerialServerProcess::SerialServerProcess(const std::string& device, Mode mode, std::uint32_t rate)
    : mode_(mode), port_(FreeLoopbackPort()) {
    const std::string accepter = std::string(mode == Mode::Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") + "127.0.0.1," +
                                 std::to_string(port_);
    WriteText(dir_ / "ser2net.yaml", "connection: &bus\n"
                                     "    accepter: " + accepter + "\n"
                                     "    connector: serialdev," + device + "," + std::to_string(rate) + "n81,local\n"
                                     "    options:\n"
                                     "      chardelay: false\n"
                                     "      kickolduser: false\n");
    start();
}

SerialServerProcess::~SerialServerProcess() { kill(); }

std::string SerialServerProcess::url() const {
    return std::string(scheme(mode_)) + "://127.0.0.1:" + std::to_string(port_);
}

bool SerialServerProcess::start() {
    if (pid_ > 0 || !available()) return pid_ > 0;
    const std::string config = (dir_ / "ser2net.yaml").string();
    const std::string pidFile = (dir_ / "ser2net.pid").string();
    // Both path strings are built before the fork, which leaves the child nothing to do but the
    // exec.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execl(kProgram, kProgram, "-n", "-d", "-c", config.c_str(), "-P", pidFile.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Ready once it listens; a server that ended instead is reported as not started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Listening(port_)) {
        int status = 0;
        // A failed exec ends the child with 127, which is noticed here within a round instead of
        // after the full 10 seconds.
        if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void SerialServerProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting for the end reaps the child and makes sure its listening socket is gone before
    // start() looks for the port again.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace korven::testsupport
