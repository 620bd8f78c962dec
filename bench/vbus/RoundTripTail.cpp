// The latency tail of raw round trips through korven-vbus, next to a bare pseudo-terminal pair that keeps
// the same timing model with nothing else in the way: a responder process that reads the request, sleeps
// until the modelled moment and writes the reply. Both serve an AX-12 read of its 50-byte table at 1 Mbps
// with the factory return delay (500 us): 80 us request + 500 us + 560 us reply = 1140 us modelled.
//
//   vbus_tail_bench [exchanges per batch = 500] [batches = 10] [demo]     ($KORVEN_VBUS: another korven-vbus)
//
// With "demo" the virtual bus serves its whole demonstration set (whose AX-12 is the one asked), so that
// the simulation of every other device runs beside the exchanges.
// The two are measured in alternating batches so that both see the same load on a shared machine; the
// load average is printed with the figures. Prints p50, p90, p99, p99.9 and max of each, in microseconds.

#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/WireTime.h"
#include "vbus/pty/PromptWakeups.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using korven::protocol::WireTime;
namespace p1 = korven::protocol::p1;

constexpr std::uint32_t kRate = 1'000'000;
constexpr std::uint8_t kId = 1;
constexpr std::uint8_t kLength = 50;
constexpr auto kReturnDelay = std::chrono::microseconds(500);

std::vector<std::uint8_t> Request() {
    const std::uint8_t params[] = {0, kLength};
    return p1::EncodeInstruction(kId, korven::protocol::instr::kRead, params);
}

std::chrono::nanoseconds Model() {
    return WireTime(Request().size(), kRate) + kReturnDelay + WireTime(p1::PacketSize(kLength), kRate);
}

void PreciseTimers() { (void)::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0); }

// The measuring client asks for the scheduler's shortest slice, as the virtual bus's thread does, so that
// its own wake-ups add as little as the machine allows to both figures.
void PromptClient() {
    korven::vbus::RequestPromptWakeups();
}

timespec ToTimespec(Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void MakeRaw(int fd) {
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
}

// The bare pair: runs in a child process until it is killed.
[[noreturn]] void BareResponder(int master) {
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    PreciseTimers();
    std::vector<std::uint8_t> table(kLength);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::uint8_t> reply = p1::EncodeStatus(kId, 0, table);
    korven::protocol::PacketParser parser(korven::protocol::ProtocolVersion::V1);
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) continue;
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n <= 0) continue;
        const auto seen = Clock::now();
        parser.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        while (auto r = parser.next()) {
            if (r->fault != korven::protocol::ParseFault::None) continue;
            const timespec at = ToTimespec(seen + Model());
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
            }
            [[maybe_unused]] const auto w = ::write(master, reply.data(), reply.size());
        }
    }
}

struct Peer {
    std::string path;
    pid_t pid = -1;
};

std::optional<Peer> StartBare() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::nullopt;
    std::array<char, 128> name{};
    if (::ptsname_r(master, name.data(), name.size()) != 0) return std::nullopt;
    // Raw before the responder starts, so that no byte is cooked.
    const int slave = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    MakeRaw(slave);
    const pid_t pid = ::fork();
    if (pid == 0) BareResponder(master);
    ::close(master);
    ::close(slave);
    return Peer{name.data(), pid};
}

std::optional<Peer> StartVbus(bool demo) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const char* chosen = std::getenv("KORVEN_VBUS");
    const std::string exe = chosen && *chosen ? chosen : std::string(KORVEN_BIN_DIR) + "/korven-vbus";
    const std::string name = "tailbench" + std::to_string(::getpid());
    std::vector<std::string> args = {exe, "--name", name};
    if (demo) args.emplace_back("--demo");
    else args.insert(args.end(), {"--device", "AX-12:1:1:1"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    // Two lines: the published link, then the pseudo-terminal.
    std::string text;
    char c = 0;
    int lines = 0;
    while (lines < 2 && ::read(out[0], &c, 1) == 1) {
        if (c == '\n') ++lines;
        text.push_back(c);
    }
    ::close(out[0]);
    if (lines < 2) return std::nullopt;
    const auto first = text.find('\n');
    return Peer{text.substr(first + 1, text.size() - first - 2), pid};
}

void Stop(const Peer& peer) {
    ::kill(peer.pid, SIGTERM);
    int status = 0;
    ::waitpid(peer.pid, &status, 0);
}

class Client {
public:
    explicit Client(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ < 0) return;
        MakeRaw(fd_);
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfsetspeed(&tio, B1000000);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // One exchange: microseconds from the request's write to the reply's last byte, nothing on silence.
    std::optional<double> exchange(const std::vector<std::uint8_t>& request, std::size_t replyBytes) {
        ::tcflush(fd_, TCIFLUSH);
        const auto start = Clock::now();
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return std::nullopt;
        std::size_t got = 0;
        std::array<std::uint8_t, 4096> buffer{};
        while (got < replyBytes) {
            pollfd p{fd_, POLLIN, 0};
            const timespec limit{0, 200'000'000};
            if (::ppoll(&p, 1, &limit, nullptr) <= 0) return std::nullopt;
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n > 0) got += static_cast<std::size_t>(n);
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }

private:
    int fd_;
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void Report(const char* name, const std::vector<double>& v, std::size_t failures) {
    std::printf("%-12s n=%-6zu p50 %7.0f  p90 %7.0f  p99 %7.0f  p99.9 %7.0f  max %7.0f us  (no reply: %zu)\n", name,
                v.size(), Percentile(v, 50), Percentile(v, 90), Percentile(v, 99), Percentile(v, 99.9),
                *std::max_element(v.begin(), v.end()), failures);
}

}  // namespace

int main(int argc, char** argv) {
    const int perBatch = argc > 1 ? std::atoi(argv[1]) : 500;
    const int batches = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool demo = argc > 3 && std::string(argv[3]) == "demo";
    if (perBatch <= 0 || batches <= 0) {
        std::fprintf(stderr, "usage: vbus_tail_bench [exchanges per batch] [batches] [demo]\n");
        return 2;
    }
    const auto bare = StartBare();
    const auto vbus = StartVbus(demo);
    if (!bare || !vbus) {
        std::fprintf(stderr, "vbus_tail_bench: cannot start the %s\n", bare ? "virtual bus" : "bare pair");
        return 1;
    }
    PromptClient();
    {
        Client bareClient(bare->path);
        Client vbusClient(vbus->path);
        if (!bareClient.ok() || !vbusClient.ok()) {
            std::fprintf(stderr, "vbus_tail_bench: cannot open the terminals\n");
            return 1;
        }
        const auto request = Request();
        const std::size_t replyBytes = p1::PacketSize(kLength);
        std::vector<double> bareTimes, vbusTimes;
        std::size_t bareLost = 0, vbusLost = 0;
        std::printf("load average before: %s\n", LoadAverage().c_str());
        for (int b = 0; b < batches; ++b) {
            for (int i = 0; i < perBatch; ++i) {
                if (auto t = bareClient.exchange(request, replyBytes)) bareTimes.push_back(*t);
                else ++bareLost;
            }
            for (int i = 0; i < perBatch; ++i) {
                if (auto t = vbusClient.exchange(request, replyBytes)) vbusTimes.push_back(*t);
                else ++vbusLost;
            }
        }
        std::printf("load average after:  %s\n", LoadAverage().c_str());
        std::printf("model %.0f us (AX-12, read of 50 bytes at 1 Mbps, return delay 500 us)%s\n",
                    std::chrono::duration<double, std::micro>(Model()).count(), demo ? ", demo bus" : "");
        if (!bareTimes.empty()) Report("bare pty", bareTimes, bareLost);
        if (!vbusTimes.empty()) Report("korven-vbus", vbusTimes, vbusLost);
    }
    Stop(*bare);
    Stop(*vbus);
    return 0;
}
