/*
 * Opens a line by name and wraps it with its probe, or returns null when opening fails.
 */
#include "LinePort.h"

#include "AdapterLatency.h"
#include "buslib/serial/LineOpener.h"

namespace korven::discovery {

std::unique_ptr<LinePort> LinePort::open(const std::string& name, std::uint32_t rate,
                                         std::optional<microseconds> latency) {
    auto line = buslib::OpenLine(name, rate);
    if (!line) return nullptr;
    const microseconds told = latency ? *latency : LatencyOfLine(*line, name);
    // Only a latency given by the caller is marked as stated.
    return std::unique_ptr<LinePort>(new LinePort(std::move(line), told, latency.has_value()));
}

}  // namespace korven::discovery
