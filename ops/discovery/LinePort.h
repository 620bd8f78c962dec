#pragma once
// The line discovery and commissioning talk on, opened by port name, with its probe.

#include "LineProbe.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korven::discovery {

class LinePort {
public:
    // Nothing when the line cannot be opened, is in use or refuses the rate. `latency`: the adapter's
    // latency timer, when the caller knows better than the line and the system's adapter settings.
    static std::unique_ptr<LinePort> open(const std::string& name, std::uint32_t rate,
                                          std::optional<microseconds> latency = std::nullopt);

    LinePort(const LinePort&) = delete;
    LinePort& operator=(const LinePort&) = delete;

    LineProbe& probe() { return probe_; }

private:
    LinePort(std::unique_ptr<buslib::Line> line, microseconds latency, bool stated)
        : line_(std::move(line)), probe_(*line_, latency, stated) {}

    std::unique_ptr<buslib::Line> line_;
    LineProbe probe_;
};

}  // namespace korven::discovery
