#pragma once
// The USB device a serial port belongs to, as the kernel's device tree describes it.

#include <filesystem>
#include <optional>
#include <string>

namespace korven::ports {

struct UsbDevice {
    std::filesystem::path path;  // resolved sysfs directory of the USB device ("…/usb1/1-2")
    std::string vendorId;        // four hex digits as the kernel writes them ("0403")
    std::string productId;
    std::string product;         // the device's own strings, cleaned for display; may be empty
    std::string manufacturer;
    std::string serial;
    unsigned busNumber = 0;      // bus and address on that bus, as in /dev/bus/usb/BBB/DDD
    unsigned deviceNumber = 0;
};

// Reads the USB device whose sysfs directory is `dir`; nothing unless `dir` holds "idVendor".
std::optional<UsbDevice> ReadUsbDevice(const std::filesystem::path& dir);

// The USB device that the resolved sysfs directory `device` belongs to: `device` itself or its nearest
// ancestor that is a USB device, never looking above `sysfsRoot` (resolved). Nothing for a device that
// does not hang off USB.
std::optional<UsbDevice> FindUsbDevice(const std::filesystem::path& device, const std::filesystem::path& sysfsRoot);

// "product (manufacturer)", or whichever of the two the device has; empty when it has neither.
std::string UsbDeviceDescription(const UsbDevice& usb);

}  // namespace korven::ports
