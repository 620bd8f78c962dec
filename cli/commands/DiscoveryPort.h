#pragma once
// The port of 'discover' and 'assign': opened straight (no bus library), with the adapter latency the
// system tells for it, or --latency.

#include "cli/CommandLine.h"

#include "ops/discovery/LinePort.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>

namespace korven::cli {

// The port of --port at `rate`, with the adapter latency of the system or --latency; a bus failure when
// it cannot be opened.
std::unique_ptr<discovery::LinePort> OpenDiscoveryPort(const Invocation& inv, std::uint32_t rate);
// As above, the port named `name` (a file's port that --port did not override).
std::unique_ptr<discovery::LinePort> OpenDiscoveryPort(const Invocation& inv, const std::string& name, std::uint32_t rate);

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
