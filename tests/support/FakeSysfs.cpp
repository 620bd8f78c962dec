/*
 * Builds a throwaway directory tree that imitates the kernel's device tree, with plain files for
 * attributes and relative symbolic links between devices, classes and drivers. The constructor
 * makes the empty skeleton, and each add method fills in one kind of device through file() and
 * link(). USB terminals take two steps: addUsbDevice returns the interface folder, which is then
 * passed to the method that puts a terminal under it. The destructor removes the whole tree.
 */
#include "FakeSysfs.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace korven::testsupport {
namespace fs = std::filesystem;

FakeSysfs::FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "korven-sysfs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Resolves links in the temporary path itself, so that paths under root compare equal to fully
    // resolved ones.
    root = fs::canonical(pattern);
    sys = root / "sys";
    dev = root / "dev";
    vbus = root / "vbus";
    fs::create_directories(sys / "class" / "tty");
    fs::create_directories(sys / "bus" / "usb" / "devices");
    fs::create_directories(dev);
    fs::create_directories(vbus);
    fs::create_directories(root / "pts");
}

FakeSysfs::~FakeSysfs() {
    std::error_code ec;
    // Gives the owner full rights on root again in case they were taken away, since removal needs
    // them. Both calls use the error code form, because an exception must not leave a destructor.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

void FakeSysfs::file(const fs::path& path, const std::string& content) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The target is created as a folder if it is absent, so this suits links to folders only. A link
// at sys/class/tty/X to sys/devices/virtual/tty/X is stored as ../../devices/virtual/tty/X. A link
// that already exists makes create_symlink throw.
void FakeSysfs::link(const fs::path& link, const fs::path& target) const {
    fs::create_directories(link.parent_path());
    fs::create_directories(target);
    fs::create_symlink(fs::relative(target, link.parent_path()), link);
}

fs::path FakeSysfs::addUsbDevice(const Usb& usb, const std::string& interfaceDriver) const {
    const fs::path dir =
        sys / "devices" / "pci0000:00" / "0000:00:14.0" / ("usb" + std::to_string(usb.bus)) / usb.port;
    file(dir / "idVendor", usb.vendorId + "\n");
    file(dir / "idProduct", usb.productId + "\n");
    // An attribute without a value gets no file at all, which differs from an empty one.
    if (usb.product) file(dir / "product", *usb.product + "\n");
    if (usb.manufacturer) file(dir / "manufacturer", *usb.manufacturer + "\n");
    if (usb.serial) file(dir / "serial", *usb.serial + "\n");
    file(dir / "busnum", std::to_string(usb.bus) + "\n");
    file(dir / "devnum", std::to_string(usb.devnum) + "\n");
    link(sys / "bus" / "usb" / "devices" / usb.port, dir);
    // With the default port "1-2" the interface folder is "1-2:1.0", inside the device's folder
    // and also linked from the flat bus list.
    const fs::path interface = dir / (usb.port + ":1.0");
    file(interface / "bInterfaceNumber", "00\n");
    link(sys / "bus" / "usb" / "devices" / interface.filename(), interface);
    // An empty driver name leaves the interface unbound, with no driver link.
    if (!interfaceDriver.empty()) link(interface / "driver", sys / "bus" / "usb" / "drivers" / interfaceDriver);
    return interface;
}

// The serial port gets a folder of its own between interface and terminal, with a separate driver
// link. The terminal's device link leads to that port, so the USB attributes are found further up.
// The latency text is written as given, so the caller supplies the newline.
fs::path FakeSysfs::addUsbSerialTty(const fs::path& interface, const std::string& name,
                                    const std::string& serialDriver, std::optional<std::string> latency,
                                    bool devNode) const {
    const fs::path port = interface / name;
    fs::create_directories(port);
    link(port / "driver", sys / "bus" / "usb-serial" / "drivers" / serialDriver);
    if (latency) file(port / "latency_timer", *latency);
    const fs::path tty = port / "tty" / name;
    file(tty / "dev", "188:0\n");
    link(tty / "device", port);
    link(sys / "class" / "tty" / name, tty);
    if (devNode) addDevNode(name);
    return port;
}

// There is no port level here: the device link goes straight to the interface, whose driver link
// is the only one.
void FakeSysfs::addAcmTty(const fs::path& interface, const std::string& name) const {
    const fs::path tty = interface / "tty" / name;
    file(tty / "dev", "166:0\n");
    link(tty / "device", interface);
    link(sys / "class" / "tty" / name, tty);
    addDevNode(name);
}

void FakeSysfs::addSerialCorePort(const std::string& hardware, const std::string& hardwareDriver,
                                  const std::string& name, unsigned type, bool devNode) const {
    const fs::path hw = sys / hardware;
    fs::create_directories(hw);
    // Several ports may share one hardware folder, and making the same link twice would throw. The
    // driver named by the first call therefore stays.
    if (!fs::exists(hw / "driver")) link(hw / "driver", sys / "bus" / "platform" / "drivers" / hardwareDriver);
    const std::string ctrlName = hw.filename().string() + ":0";
    const fs::path ctrl = hw / ctrlName;
    if (!fs::exists(ctrl / "subsystem")) {
        link(ctrl / "subsystem", sys / "bus" / "serial-base");
        link(ctrl / "driver", sys / "bus" / "serial-base" / "drivers" / "ctrl");
    }
    // For hardware "devices/pnp0/00:00" and name "ttyS1" the controller is "00:00:0" and the port
    // "00:00:0.1". The name must contain a digit, or substr throws.
    const fs::path port = ctrl / (ctrlName + "." + name.substr(name.find_first_of("0123456789")));
    link(port / "subsystem", sys / "bus" / "serial-base");
    link(port / "driver", sys / "bus" / "serial-base" / "drivers" / "port");
    const fs::path tty = port / "tty" / name;
    file(tty / "type", std::to_string(type) + "\n");
    link(tty / "device", port);
    link(sys / "class" / "tty" / name, tty);
    if (devNode) addDevNode(name);
}

// No device link is made, and that is what sets this entry apart from terminals with hardware
// behind them.
void FakeSysfs::addVirtualTerminal(const std::string& name) const {
    const fs::path tty = sys / "devices" / "virtual" / "tty" / name;
    file(tty / "dev", "4:1\n");
    link(sys / "class" / "tty" / name, tty);
    addDevNode(name);
}

void FakeSysfs::addDevNode(const std::string& name) const { file(dev / name, ""); }

void FakeSysfs::addVirtualBus(const std::string& name, bool live) const {
    const fs::path pts = root / "pts" / name;
    // When live is false the file is left out but the link below is still made, which gives a
    // dangling link like that of a bus whose program has gone.
    if (live) file(pts, "");
    fs::create_symlink(pts, vbus / name);
}

}  // namespace korven::testsupport
