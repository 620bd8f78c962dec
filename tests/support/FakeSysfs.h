#pragma once
// A small kernel device tree (sysfs), device-node folder and virtual-bus folder built in a temporary
// directory, shaped like the real ones for USB serial converters, USB communication devices and UARTs.

#include <filesystem>
#include <optional>
#include <string>

namespace korven::testsupport {

class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    std::filesystem::path root;  // the temporary directory
    std::filesystem::path sys;   // root/sys
    std::filesystem::path dev;   // root/dev
    std::filesystem::path vbus;  // root/vbus (the virtual-bus folder)

    // A file with `content` (folders made as needed).
    void file(const std::filesystem::path& path, const std::string& content) const;
    // A relative symbolic link at `link` pointing at `target` (both absolute here).
    void link(const std::filesystem::path& link, const std::filesystem::path& target) const;

    struct Usb {
        unsigned bus = 1;
        unsigned devnum = 2;
        std::string port = "1-2";  // the device's name on its bus
        std::string vendorId = "0403";
        std::string productId = "6001";
        std::optional<std::string> product = "FT232R USB UART";
        std::optional<std::string> manufacturer = "FTDI";
        std::optional<std::string> serial = "A50285BI";
    };
    // A USB device with one interface ("<port>:1.0") bound to `interfaceDriver`; returns the interface.
    std::filesystem::path addUsbDevice(const Usb& usb, const std::string& interfaceDriver = "ftdi_sio") const;

    // A usb-serial port under `interface` with its tty; `latency` writes "latency_timer".
    std::filesystem::path addUsbSerialTty(const std::filesystem::path& interface, const std::string& name,
                                          const std::string& serialDriver = "ftdi_sio",
                                          std::optional<std::string> latency = "16\n", bool devNode = true) const;
    // A USB communication device's tty under `interface`.
    void addAcmTty(const std::filesystem::path& interface, const std::string& name) const;
    // An 8250 port the way current kernels show it: under the serial core's own port device, below
    // `hardware` ("devices/pnp0/00:00", bound to `hardwareDriver`), with the detected UART `type`.
    void addSerialCorePort(const std::string& hardware, const std::string& hardwareDriver, const std::string& name,
                           unsigned type, bool devNode = true) const;
    // A terminal without a device (virtual console).
    void addVirtualTerminal(const std::string& name) const;
    // A device node stand-in in dev/.
    void addDevNode(const std::string& name) const;
    // A virtual bus link in vbus/ pointing at an existing pseudo-terminal stand-in, or at nothing.
    void addVirtualBus(const std::string& name, bool live = true) const;
};

}  // namespace korven::testsupport
