#pragma once
// The serial ports that exist now: the kernel's serial devices backed by hardware, and the virtual
// buses published in the virtual-bus folder.

#include "PortEntry.h"

#include <filesystem>
#include <vector>

namespace korven::ports {

class PortEnumerator {
public:
    // The running system: "/sys", "/dev" and this user's virtual-bus folder.
    PortEnumerator();
    // Another device tree (a test's), its device-node folder and virtual-bus folder. Descriptions come
    // from udev's database only when `sysfsRoot` is the system's own "/sys".
    PortEnumerator(std::filesystem::path sysfsRoot, std::filesystem::path devRoot,
                   std::filesystem::path virtualBusDir);

    // USB serial converters, USB communication devices and hardware UARTs whose device node exists,
    // in numeric-aware order of their names.
    std::vector<PortEntry> hardwarePorts() const;

    // The live virtual buses, described as "virtual bus", in numeric-aware order.
    std::vector<PortEntry> virtualBuses() const;

    // The port list: the hardware ports, then the virtual buses. A virtual bus named like a hardware port
    // is left out, so that a name always means one device.
    std::vector<PortEntry> list() const;

private:
    std::filesystem::path sysfsRoot_;
    std::filesystem::path devRoot_;
    std::filesystem::path virtualBusDir_;
    bool useUdev_;
};

}  // namespace korven::ports
