#pragma once
// The port of 'discover' and 'assign': opened straight (no bus library), with the adapter latency the
// system tells for it, or --latency; its exchanges go to the run's packet trace.

#include "cli/CommandLine.h"

#include "ops/discovery/LinePort.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>

namespace korven::cli {

class DiscoveryPort {
public:
    // The port of --port at `rate`, with the adapter latency of the system or --latency; a bus failure
    // when it cannot be opened.
    DiscoveryPort(const Invocation& inv, std::uint32_t rate);
    // As above, the port named `name` (a file's port that --port did not override).
    DiscoveryPort(const Invocation& inv, const std::string& name, std::uint32_t rate);
    // Ends the trace before the line closes.
    ~DiscoveryPort();
    DiscoveryPort(const DiscoveryPort&) = delete;
    DiscoveryPort& operator=(const DiscoveryPort&) = delete;

    discovery::LineProbe& probe() { return port_->probe(); }

private:
    std::unique_ptr<discovery::LinePort> port_;
};

// Ctrl-C (and SIGTERM) set the flag instead of ending the process while the object lives.
class InterruptFlag {
public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;
    const std::atomic<bool>& flag() const;
};

}  // namespace korven::cli
