#pragma once
// The port of 'discover' and 'assign': opened straight (no bus library), with the adapter latency the
// system tells for it, or --latency.

#include "cli/CommandLine.h"

#include "buslib/serial/SerialPort.h"
#include "ops/discovery/ProbeTiming.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace korven::cli {

struct DiscoveryPort {
    buslib::SerialPort port;
    discovery::microseconds latency;
    std::string latencySource;
};

DiscoveryPort OpenDiscoveryPort(const Invocation& inv, std::uint32_t rate);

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
