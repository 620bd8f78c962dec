#include "DiscoveryPort.h"

#include "cli/CliError.h"
#include "cli/PortLookup.h"
#include "ops/discovery/AdapterLatency.h"

#include <csignal>

namespace korven::cli {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnDiscoveryInterrupt(int) { gInterrupted.store(true); }

}  // namespace

std::unique_ptr<discovery::LinePort> OpenDiscoveryPort(const Invocation& inv, std::uint32_t rate) {
    return OpenDiscoveryPort(inv, inv.require("port"), rate);
}

std::unique_ptr<discovery::LinePort> OpenDiscoveryPort(const Invocation& inv, const std::string& name, std::uint32_t rate) {
    std::optional<discovery::microseconds> given;
    if (const auto text = inv.get("latency")) {
        const auto ms = ParseDecimal(*text, 0, 255);
        if (!ms) throw UsageError("--latency must be from 0 to 255 ms, not '" + *text + "'.");
        given = std::chrono::milliseconds(*ms);
    }
    const std::string path = ResolvePortPath(name);
    auto port = discovery::LinePort::open(path, rate, given.value_or(discovery::AdapterLatencyOf(path).latency));
    if (!port) throw BusFailure("Cannot open " + name + " (missing, in use, or not a serial port).");
    return port;
}

InterruptFlag::InterruptFlag() {
    gInterrupted.store(false);
    struct sigaction action {};
    action.sa_handler = OnDiscoveryInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

InterruptFlag::~InterruptFlag() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

const std::atomic<bool>& InterruptFlag::flag() const { return gInterrupted; }

}  // namespace korven::cli
