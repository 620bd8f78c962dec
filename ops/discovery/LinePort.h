#pragma once
// The serial port discovery and commissioning talk on, opened by path, with its probe.

#include "LineProbe.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korven::discovery {

class LinePort {
public:
    // Nothing when the path cannot be opened, is in use, is no terminal or refuses the rate.
    static std::unique_ptr<LinePort> open(const std::string& path, std::uint32_t rate, microseconds latency);

    LinePort(const LinePort&) = delete;
    LinePort& operator=(const LinePort&) = delete;

    LineProbe& probe() { return probe_; }

private:
    LinePort(buslib::SerialPort port, microseconds latency) : port_(std::move(port)), probe_(port_, latency) {}

    buslib::SerialPort port_;
    LineProbe probe_;
};

}  // namespace korven::discovery
