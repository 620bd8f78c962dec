/*
 * Finds how long an adapter may hold back received bytes, trying the most specific source first:
 * the line itself, a virtual bus link, a pseudo-terminal, the FTDI timer, then a fixed fallback.
 */
#include "AdapterLatency.h"

#include "bus/adapter/FtdiLatency.h"
#include "common/VirtualBusDirectory.h"
#include "common/VirtualBusLatency.h"

#include <system_error>

namespace korven::discovery {

namespace {

AdapterLatency FromVirtualBus(const std::filesystem::path& link) {
    if (auto ms = ReadVirtualBusLatency(link)) return {std::chrono::milliseconds(*ms), "virtual bus"};
    return {microseconds{0}, "virtual bus"};
}

}  // namespace

microseconds LatencyOfLine(const buslib::Line& line, const std::string& portName) {
    if (const auto own = line.latency()) return *own;
    return AdapterLatencyOf(portName).latency;
}

AdapterLatency AdapterLatencyOf(const std::string& portPath, const std::filesystem::path& sysfsRoot) {
    std::error_code ec;
    const std::filesystem::path given(portPath);
    // The link is tested before the path is resolved, because resolving it would lose the folder
    // that marks a virtual bus.
    if (std::filesystem::is_symlink(given, ec)) {
        const auto folder = std::filesystem::weakly_canonical(given.parent_path(), ec);
        if (!ec && folder == std::filesystem::weakly_canonical(VirtualBusDirectory(), ec)) return FromVirtualBus(given);
    }
    const auto device = std::filesystem::weakly_canonical(given, ec);
    if (ec) return {std::chrono::milliseconds(kUnknownAdapterLatency), "unknown adapter"};
    if (device.string().starts_with("/dev/pts/")) {
        // A virtual bus may also be given by its pts device; the list then leads back to the link
        // its latency is read from.
        for (const VirtualBusEntry& bus : ListVirtualBuses())
            if (std::filesystem::weakly_canonical(bus.device, ec) == device) return FromVirtualBus(bus.link);
        return {microseconds{0}, "pseudo-terminal"};
    }
    // The resolved name is looked up, so a link to /dev/ttyUSB0 asks for ttyUSB0.
    const auto ftdi = adapter::GetFtdiLatency(device.filename().string(), sysfsRoot);
    if (ftdi.found) return {std::chrono::milliseconds(ftdi.latencyMs), "sysfs"};
    return {std::chrono::milliseconds(kUnknownAdapterLatency), "unknown adapter"};
}

}  // namespace korven::discovery
