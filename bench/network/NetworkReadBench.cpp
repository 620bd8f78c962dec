// Reads over a network bus against the same pseudo-terminal opened directly, side by side in one run:
// 300 reads of 50 bytes from an AX-12 at 1 Mbps through the bus library, on the virtual bus's terminal and
// through Debian's ser2net on the loopback (chardelay off) as rfc2217:// and as tcp://; then
// `korven-cli discover --rates common` on rfc2217:// against the local port.
//
// Targets: each network mode at least 0.85x the local read rate; the discovery within 1.3x of local.
// The Python serial library's rfc2217:// and socket:// handlers read the same way (bench/network/
// pyserial_rfc2217.py), for comparison. Prints one line per figure; exit 1 when a target is missed, 77 when ser2net is missing.

#include "tests/buslib/VarnelBinding.h"
#include "tests/support/SerialServerProcess.h"
#include "tests/support/Subprocess.h"
#include "tests/support/VirtualBusProcess.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using korven::buslib::test::VarnelBinding;
using korven::testsupport::SerialServerProcess;
using korven::testsupport::VirtualBusProcess;
using Clock = std::chrono::steady_clock;

constexpr int kReads = 300;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads per second, or 0 when a read failed.
double ReadRate(VarnelBinding& lib, const std::string& port) {
    const VarnelHandle h = lib.OpenPort(port.c_str(), 1'000'000);
    if (h == 0) return 0;
    lib.SetTimeOutOffset(h, 20);  // the window's default Timeout Offset
    std::array<std::uint8_t, 50> table{};
    std::uint16_t status = 0;
    lib.ReadBlockData(h, 1, 0, table.data(), 50, &status);  // warm-up
    const auto start = Clock::now();
    int failures = 0;
    for (int i = 0; i < kReads; ++i)
        if (!lib.ReadBlockData(h, 1, 0, table.data(), 50, &status)) ++failures;
    const double seconds = Seconds(Clock::now() - start);
    lib.ClosePort(h);
    if (failures > 0) std::printf("%s: %d of %d reads failed (status %u)\n", port.c_str(), failures, kReads, status);
    return failures == 0 ? kReads / seconds : 0;
}

// The Python serial library's URL handlers on the same server: the same 300 reads.
void PythonFigure(const std::string& url) {
    const auto r = korven::testsupport::RunProcess(
        {"/usr/bin/python3", std::string(KORVEN_SOURCE_DIR) + "/bench/network/pyserial_rfc2217.py", url},
        std::chrono::minutes(2));
    std::printf("  python3-serial: %s", r.exitCode == 0 ? r.out.c_str() : ("failed: " + r.err + "\n").c_str());
}

double DiscoverSeconds(const std::string& port) {
    const auto start = Clock::now();
    const auto r = korven::testsupport::RunProcess(
        {std::string(KORVEN_BIN_DIR) + "/korven-cli", "discover", "--port", port, "--rates", "common"},
        std::chrono::minutes(5));
    return r.exitCode == 0 ? Seconds(Clock::now() - start) : 0;
}

}  // namespace

int main() {
    if (!SerialServerProcess::available()) {
        std::puts("ser2net is not installed (scripts/install-deps.sh)");
        return 77;
    }
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"AX-12:1:1:1"}));
    if (!bus.started()) return 1;
    // The return delay 0, so that the figures are the line's own.
    VarnelBinding lib(1);
    const VarnelHandle h = lib.OpenPort(bus.ptyPath().c_str(), 1'000'000);
    std::uint16_t status = 0;
    lib.WriteByteData(h, 1, 5, 0, &status);
    lib.ClosePort(h);

    const double local = ReadRate(lib, bus.ptyPath());
    bool met = local > 0;
    std::printf("%-34s %8.0f reads/s\n", "local pseudo-terminal", local);
    for (const auto mode : {SerialServerProcess::Mode::Rfc2217, SerialServerProcess::Mode::Raw}) {
        SerialServerProcess server(bus.ptyPath(), mode, 1'000'000);
        const double rate = server.started() ? ReadRate(lib, server.url()) : 0;
        const double ratio = local > 0 ? rate / local : 0;
        met = met && ratio >= 0.85;
        std::printf("%-34s %8.0f reads/s  %.2fx local (target >= 0.85x)\n",
                    (std::string(SerialServerProcess::scheme(mode)) + ":// through ser2net").c_str(), rate, ratio);
        if (server.started()) {
            server.kill();  // its one client slot for the Python client
            server.start();
            const std::string port = std::to_string(server.port());
            PythonFigure(mode == SerialServerProcess::Mode::Rfc2217
                             ? "rfc2217://127.0.0.1:" + port + "?ign_set_control"  // a terminal has no DTR to set
                             : "socket://127.0.0.1:" + port);
        }
    }
    const double localDiscover = DiscoverSeconds(bus.linkPath());
    SerialServerProcess server(bus.ptyPath(), SerialServerProcess::Mode::Rfc2217, 1'000'000);
    const double networkDiscover = server.started() ? DiscoverSeconds(server.url()) : 0;
    const double ratio = localDiscover > 0 ? networkDiscover / localDiscover : 0;
    met = met && networkDiscover > 0 && ratio <= 1.3;
    std::printf("discover --rates common: local %.1f s, rfc2217:// %.1f s, %.2fx (target <= 1.3x)\n", localDiscover,
                networkDiscover, ratio);
    return met ? 0 : 1;
}
