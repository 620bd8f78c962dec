#pragma once
// The latency timer of the adapter behind a port, where the system tells it: an FTDI adapter's timer in
// sysfs; a virtual bus's published adapter model (none for a plain pseudo-terminal, whose bytes arrive at
// once). Any other port gets the safe value kUnknownAdapterLatency.

#include "ProbeTiming.h"

#include "buslib/serial/Line.h"

#include <filesystem>
#include <string>

namespace korven::discovery {

struct AdapterLatency {
    microseconds latency{0};
    std::string source;  // "sysfs", "virtual bus", "pseudo-terminal" or "unknown adapter"
};

AdapterLatency AdapterLatencyOf(const std::string& portPath, const std::filesystem::path& sysfsRoot = "/sys");

// The latency of an open line: its own, when its transport tells it, else the system's for the port.
microseconds LatencyOfLine(const buslib::Line& line, const std::string& portName);

}  // namespace korven::discovery
