#include "BusConnection.h"

#include "CliError.h"
#include "PacketTrace.h"
#include "bus/ports/NetworkPortRate.h"
#include "bus/ports/PortOpenDiagnosis.h"

#include <iostream>

namespace korven::cli {

std::string CannotOpenPortText(const std::string& path, std::uint32_t rate, std::string reason) {
    if (reason.empty()) reason = ports::diagnosePortOpen(path, rate).reason;
    return "Cannot open COM port. " + path + " at " + std::to_string(rate) + " bit/s: " + reason + ".";
}

BusConnection::BusConnection(int generation) : generation_(generation) {
    const BusVariant v = BusVariantFor(generation);
    if (!library_.load(v.baseName, v.prefix)) {
        const std::string why = library_.lastError().empty() ? "" : ": " + library_.lastError();
        throw BusFailure("Cannot load the bus library " + std::string(v.baseName) + VARNEL_FILE_SUFFIX + " of " +
                         std::string(v.menuCaption) + why);
    }
}

// The body runs before library_ is destroyed, so ClosePort is still loaded when it is called.
BusConnection::~BusConnection() { close(); }

void BusConnection::open(const std::string& path, std::uint32_t rate) {
    close();
    handle_ = bus().OpenPort(path.c_str(), rate);
    if (handle_ == 0)
        throw BusFailure(CannotOpenPortText(path, rate));
    if (ports::RateFixedAtServer(path) && path != path_) std::cerr << ports::FixedRateNote(path, rate) << "\n";
    path_ = path;
    rate_ = rate;
    if (PacketTrace* trace = PacketTrace::current()) trace->attach(bus(), handle_, generation_);
}

void BusConnection::close() {
    // The trace is detached while the handle is still valid. Zeroing the handle afterwards makes a
    // second close do nothing.
    if (PacketTrace* trace = PacketTrace::current(); trace != nullptr && handle_ != 0) trace->detach();
    if (handle_ != 0) bus().ClosePort(handle_);
    handle_ = 0;
}

bool BusConnection::setRate(std::uint32_t rate) {
    if (handle_ == 0 || bus().SetBaudrate(handle_, rate) == 0) return false;
    rate_ = rate;
    return true;
}

void BusConnection::setTimeOutOffset(int ms) {
    if (handle_ != 0) bus().SetTimeOutOffset(handle_, ms);
}

std::string BusConnection::failedText() const { return ports::PortFailedText(path_, lineFacts().fault); }

bool BusConnection::active() const { return handle_ != 0 && bus().Active(handle_) != 0; }

}  // namespace korven::cli
