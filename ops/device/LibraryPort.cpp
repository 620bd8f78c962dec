/*
 * Binds the bus library of a generation, opens a port through it and hands the object out once
 * both have worked; a handle of 0 marks a port that is not open.
 */
#include "ops/device/LibraryPort.h"

namespace korven::ops {

std::unique_ptr<LibraryPort> LibraryPort::open(int generation, const std::string& path, std::uint32_t rate,
                                               int timeOutOffsetMs, std::string& error) {
    // Owned from the start, so an early return destroys the half-built port; the destructor skips
    // ClosePort while the handle is 0.
    std::unique_ptr<LibraryPort> port(new LibraryPort(generation));
    const BusVariant v = BusVariantFor(generation);
    if (!port->library_.load(v.baseName, v.prefix)) {
        error = "Cannot load the bus library of " + std::string(v.menuCaption) +
                (port->library_.lastError().empty() ? "" : ": " + port->library_.lastError());
        return nullptr;
    }
    port->handle_ = port->bus().OpenPort(path.c_str(), rate);
    if (port->handle_ == 0) {
        error = "Cannot open " + path + " at " + std::to_string(rate) + " bit/s (missing, in use, or not a serial port).";
        return nullptr;
    }
    port->rate_ = rate;
    port->bus().SetTimeOutOffset(port->handle_, timeOutOffsetMs);
    return port;
}

LibraryPort::~LibraryPort() {
    if (handle_ != 0) bus().ClosePort(handle_);
}

bool LibraryPort::setRate(std::uint32_t rate) {
    if (handle_ == 0 || bus().SetBaudrate(handle_, rate) == 0) return false;
    // Reached only after the library accepted the rate, so a refusal leaves rate() at the last one
    // set.
    rate_ = rate;
    return true;
}

}  // namespace korven::ops
