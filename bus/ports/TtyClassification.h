#pragma once
// Which entries of the kernel's tty class are serial ports worth listing.
//
// The tty class holds every terminal the kernel knows: virtual consoles, the pseudo-terminal master,
// and for the 8250 family a fixed number of ttyS placeholders whether or not a UART answers behind
// them. The rule used here:
//  - an entry without a "device" link is a purely virtual terminal: never a port;
//  - ttyUSB* (USB serial converters) and ttyACM* (USB communication devices) always are;
//  - an entry driven by the serial core has a "type" attribute holding the UART type the driver
//    detected; 0 means "unknown port", which is what an 8250 placeholder without a UART reports, so
//    only a non-zero type counts;
//  - any other entry counts when its device (or the hardware device above the serial core's own
//    port devices) has a driver bound.

#include <filesystem>
#include <optional>
#include <string_view>

namespace korven::ports {

enum class TtyKind { UsbSerial, UsbAcm, Uart };

// Classifies /sys/class/tty/<name> (`classDir`); nothing when it is not a listable port.
// `device` receives the resolved directory the entry's "device" link points at.
std::optional<TtyKind> ClassifyTty(const std::filesystem::path& classDir, std::string_view name,
                                   std::filesystem::path& device);

// The hardware device behind a serial-core port: `device`, or, when `device` belongs to the serial
// core's own "serial-base" bus, the first ancestor that does not (resolved paths, bounded by `sysfsRoot`).
std::filesystem::path HardwareDevice(const std::filesystem::path& device, const std::filesystem::path& sysfsRoot);

// A readable description of a UART that is not on USB: the 8250 chip type when known
// ("Serial port (16550A)"), else the name of the hardware's driver ("Serial port (uart-pl011)"),
// else "Serial port".
std::string UartDescription(const std::filesystem::path& classDir, const std::filesystem::path& device,
                            const std::filesystem::path& sysfsRoot);

}  // namespace korven::ports
