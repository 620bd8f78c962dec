/*
 * Opens the line that a device search talks over, and provides a flag that SIGINT and SIGTERM
 * raise. The constructor settles the latency and path, opens the line and attaches its probe to
 * the current packet trace, if there is one; the destructor detaches it while the line is still
 * open.
 */
#include "DiscoveryPort.h"

#include "cli/BusConnection.h"
#include "cli/CliError.h"
#include "cli/PacketTrace.h"
#include "cli/PortLookup.h"

#include <csignal>

namespace korven::cli {

namespace {

// Shared by the whole process, because a signal handler gets no object pointer. It must be
// lock-free to be stored to from a handler.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnDiscoveryInterrupt(int) { gInterrupted.store(true); }

}  // namespace

DiscoveryPort::DiscoveryPort(const Invocation& inv, std::uint32_t rate) : DiscoveryPort(inv, inv.require("port"), rate) {}

DiscoveryPort::DiscoveryPort(const Invocation& inv, const std::string& name, std::uint32_t rate) {
    // Stays empty without --latency; a given 0 still counts as a value.
    std::optional<discovery::microseconds> given;
    if (const auto text = inv.get("latency")) {
        const auto ms = ParseDecimal(*text, 0, 255);
        if (!ms) throw UsageError("--latency must be from 0 to 255 ms, not '" + *text + "'.");
        given = std::chrono::milliseconds(*ms);
    }
    const std::string path = ResolvePortPath(name);
    port_ = discovery::LinePort::open(path, rate, given);
    if (!port_) throw BusFailure(CannotOpenPortText(path, rate));
    if (PacketTrace* trace = PacketTrace::current()) trace->attach(port_->probe());
}

DiscoveryPort::~DiscoveryPort() {
    if (PacketTrace* trace = PacketTrace::current()) trace->detach();
}

InterruptFlag::InterruptFlag() {
    // Cleared before the handlers go in, so a signal from an earlier object's lifetime is not seen
    // again.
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
