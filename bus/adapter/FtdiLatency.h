#pragma once
// The latency timer of an FTDI adapter, as the kernel's ftdi_sio driver offers it: the attribute
// "latency_timer" of the adapter's usb-serial port device in sysfs. Reading is open to everyone;
// writing normally needs administrator rights, which a udev rule can apply at every plug-in.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korven::adapter {

struct FtdiLatency {
    bool found = false;
    std::uint32_t latencyMs = 0;
    // "FT232R USB UART (FTDI), serial A5XK3RJT, USB bus 1 device 5": for the properties dialog.
    std::string adapterDescription;
    // The sysfs directory of the adapter's usb-serial port (holds "latency_timer"): identifies the
    // adapter instance and is where a new value is written.
    std::string deviceInstance;
};

// The latency timer of the adapter behind the port `portName` ("ttyUSB0"; surrounding white space is
// ignored). Not found when the port does not exist, is not driven by ftdi_sio, or the attribute is
// missing or unreadable.
FtdiLatency GetFtdiLatency(std::string_view portName, const std::filesystem::path& sysfsRoot = "/sys");

// The range the FTDI chips accept.
inline constexpr std::uint32_t kMinLatencyMs = 1;
inline constexpr std::uint32_t kMaxLatencyMs = 255;

struct LatencyWriteResult {
    bool ok = false;
    int error = 0;        // errno of the refusal, 0 on success
    std::string message;  // plain-language reason when not ok
    bool needsPermission() const { return error == EACCES || error == EPERM || error == EROFS; }
};

// Writes `latencyMs` into the latency timer of the adapter instance `deviceInstance` (from
// GetFtdiLatency) and reads it back.
LatencyWriteResult SetFtdiLatency(const std::string& deviceInstance, std::uint32_t latencyMs);

// The udev rule that sets the latency timer of every FTDI adapter whenever it is plugged in, and the
// file to put it in.
std::string LatencyUdevRule(std::uint32_t latencyMs = kMinLatencyMs);
inline constexpr std::string_view kLatencyUdevRuleFile = "/etc/udev/rules.d/99-korven-ftdi-latency.rules";

}  // namespace korven::adapter
