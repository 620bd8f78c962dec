/*
 * Reads and writes the latency timer of an FTDI serial port through its sysfs attribute.
 * GetFtdiLatency turns a port name into a resolved device directory and reports it as
 * deviceInstance; SetFtdiLatency takes that directory, writes the attribute and reads it back to
 * confirm. Failures are carried as an errno plus a sentence for the user, and LatencyUdevRule
 * supplies the permanent alternative when permission is lacking.
 */
#include "FtdiLatency.h"

#include "bus/ports/SysfsAttribute.h"
#include "common/UniqueFd.h"
#include "bus/ports/UsbDevice.h"

#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace korven::adapter {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLatencyAttribute = "latency_timer";

// Returns a view into the caller's text, so the result is valid only as long as that text. "
// ttyUSB0\n" becomes "ttyUSB0".
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A kernel device name: no separators and not a relative step, so it cannot lead out of the tty class.
bool PlainName(std::string_view name) {
    // An embedded null is refused too, since the system calls would end the path there and look up
    // a different name.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::uint32_t> ReadLatency(const fs::path& deviceInstance) {
    const auto value = ports::ReadUnsignedAttribute(deviceInstance / kLatencyAttribute);
    // A value above 255 counts as unreadable, which also makes the narrowing cast below lossless.
    // Zero is let through here although SetFtdiLatency refuses it.
    if (!value || *value > kMaxLatencyMs) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Builds the text from the most specific data there is: the USB description, else the vendor and
// product IDs, else a bare "FTDI adapter". Serial number and bus position are added only when
// known; bus number 0 counts as unknown.
std::string Describe(const fs::path& portDevice, const fs::path& sysfsRoot) {
    const auto usb = ports::FindUsbDevice(portDevice, sysfsRoot);
    if (!usb) return "FTDI adapter";
    std::string text = ports::UsbDeviceDescription(*usb);
    if (text.empty()) text = "FTDI adapter " + usb->vendorId + ":" + usb->productId;
    if (!usb->serial.empty()) text += ", serial " + usb->serial;
    if (usb->busNumber != 0)
        text += ", USB bus " + std::to_string(usb->busNumber) + " device " + std::to_string(usb->deviceNumber);
    return text;
}

// The first group of codes must match LatencyWriteResult::needsPermission, because its text points
// to the udev rule.
std::string RefusalMessage(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return "The system did not allow changing the latency timer: only the administrator may change "
                   "it. The udev rule below sets it every time the adapter is plugged in.";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "The adapter is no longer connected.";
        case EINVAL:
            return "The adapter did not accept this latency timer value.";
        default:
            return std::string("The latency timer could not be changed: ") + std::strerror(error) + ".";
    }
}

LatencyWriteResult Failed(int error, std::string message) { return {false, error, std::move(message)}; }

}  // namespace

FtdiLatency GetFtdiLatency(std::string_view portName, const fs::path& sysfsRoot) {
    FtdiLatency out;
    const std::string_view name = Trim(portName);
    if (!PlainName(name)) return out;
    // The root is resolved first so that the containment check below compares two resolved paths.
    const auto root = ports::Resolve(sysfsRoot);
    if (!root) return out;
    const auto device = ports::Resolve(*root / "class" / "tty" / std::string(name) / "device");
    if (!device || !ports::IsWithin(*device, *root)) return out;
    if (ports::LinkTargetName(*device / "driver") != "ftdi_sio") return out;
    const auto latency = ReadLatency(*device);
    if (!latency) return out;
    // Set only after every check has passed; each earlier return hands back the default result
    // with found false.
    out.found = true;
    out.latencyMs = *latency;
    out.deviceInstance = device->string();
    out.adapterDescription = Describe(*device, *root);
    return out;
}

LatencyWriteResult SetFtdiLatency(const std::string& deviceInstance, std::uint32_t latencyMs) {
    if (latencyMs < kMinLatencyMs || latencyMs > kMaxLatencyMs)
        return Failed(EINVAL, "The latency timer must be between " + std::to_string(kMinLatencyMs) + " and " +
                                  std::to_string(kMaxLatencyMs) + " ms.");
    // With an empty directory the path below would be the relative name "latency_timer", looked up
    // in the current working directory.
    if (deviceInstance.empty()) return Failed(ENODEV, RefusalMessage(ENODEV));
    const fs::path file = fs::path(deviceInstance) / kLatencyAttribute;
    // No O_CREAT: the attribute is the driver's; if it is gone, so is the adapter.
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        // errno is saved at once, before building the message can overwrite it.
        const int error = errno;
        return Failed(error, RefusalMessage(error));
    }
    const std::string text = std::to_string(latencyMs) + "\n";
    ssize_t written = -1;
    // A signal may interrupt the write before anything is transferred; only that case is retried.
    do {
        written = ::write(fd.get(), text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        const int error = errno;
        return Failed(error, RefusalMessage(error));
    }
    // A short write is not continued, because sysfs takes each write as a complete value and the
    // remaining characters would be read as a new number.
    if (static_cast<std::size_t>(written) != text.size()) return Failed(EIO, RefusalMessage(EIO));
    // The write succeeding does not prove the value took effect, so it is read again. An
    // unreadable attribute is reported as a lost adapter, a different value as EIO.
    const auto now = ReadLatency(deviceInstance);
    if (!now) return Failed(ENODEV, RefusalMessage(ENODEV));
    if (*now != latencyMs)
        return Failed(EIO, "The adapter kept its latency timer at " + std::to_string(*now) + " ms.");
    return {true, 0, {}};
}

// The inner quotes belong to the udev syntax; for 1 ms the rule ends in ATTR{latency_timer}="1".
std::string LatencyUdevRule(std::uint32_t latencyMs) {
    return "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"" +
           std::to_string(latencyMs) + "\"";
}

}  // namespace korven::adapter
