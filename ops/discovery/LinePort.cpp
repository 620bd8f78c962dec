/*
 * Opens the serial port first and builds the object around it only if that succeeded.
 */
#include "LinePort.h"

namespace korven::discovery {

std::unique_ptr<LinePort> LinePort::open(const std::string& path, std::uint32_t rate, microseconds latency) {
    auto port = buslib::SerialPort::open(path, rate);
    if (!port) return nullptr;
    return std::unique_ptr<LinePort>(new LinePort(std::move(*port), latency));
}

}  // namespace korven::discovery
