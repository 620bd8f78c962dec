/*
 * Collects the identity of the USB device behind a port from its sysfs directory. FindUsbDevice
 * climbs from the port's directory and lets ReadUsbDevice decide at each level whether this is the
 * device; the strings are cleaned on reading, so UsbDeviceDescription can join them as they are.
 */
#include "UsbDevice.h"

#include "SysfsAttribute.h"

namespace korven::ports {
namespace fs = std::filesystem;

std::optional<UsbDevice> ReadUsbDevice(const fs::path& dir) {
    const auto vendor = ReadAttribute(dir / "idVendor", 64);
    // Only a missing idVendor means "not a USB device"; the other attributes fall back to empty or
    // 0.
    if (!vendor) return std::nullopt;
    UsbDevice usb;
    usb.path = dir;
    usb.vendorId = CleanDeviceText(*vendor, 8);
    usb.productId = CleanDeviceText(ReadAttribute(dir / "idProduct", 64).value_or(""), 8);
    usb.product = CleanDeviceText(ReadAttribute(dir / "product").value_or(""));
    usb.manufacturer = CleanDeviceText(ReadAttribute(dir / "manufacturer").value_or(""));
    usb.serial = CleanDeviceText(ReadAttribute(dir / "serial").value_or(""), 64);
    const auto bus = ReadUnsignedAttribute(dir / "busnum");
    const auto dev = ReadUnsignedAttribute(dir / "devnum");
    // A missing, malformed or larger number becomes 0.
    usb.busNumber = bus && *bus <= 0xFFFF ? static_cast<unsigned>(*bus) : 0;
    usb.deviceNumber = dev && *dev <= 0xFFFF ? static_cast<unsigned>(*dev) : 0;
    return usb;
}

std::optional<UsbDevice> FindUsbDevice(const fs::path& device, const fs::path& sysfsRoot) {
    // USB interfaces ("1-2:1.0") carry no idVendor, so the first ancestor that does is the device.
    for (fs::path dir = device; IsWithin(dir, sysfsRoot) && dir != sysfsRoot; dir = dir.parent_path()) {
        if (auto usb = ReadUsbDevice(dir)) return usb;
        // The filesystem root is its own parent, so the climb must stop there.
        if (dir == dir.parent_path()) break;
    }
    return std::nullopt;
}

std::string UsbDeviceDescription(const UsbDevice& usb) {
    if (usb.product.empty()) return usb.manufacturer;
    // A product text that already contains the manufacturer is not given it twice: "FTDI Cable" by
    // "FTDI" stays "FTDI Cable".
    if (usb.manufacturer.empty() || usb.product.find(usb.manufacturer) != std::string::npos) return usb.product;
    return usb.product + " (" + usb.manufacturer + ")";
}

}  // namespace korven::ports
