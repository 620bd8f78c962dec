#pragma once
// One row of the port list: a serial device of the kernel or a virtual bus.

#include <string>

namespace korven::ports {

struct PortEntry {
    std::string name;         // what the user picks and the settings store: "ttyUSB0", "vbus0"
    std::string path;         // what is opened: "/dev/ttyUSB0", or the virtual bus's link
    std::string description;  // readable text for the second column
    bool isVirtual = false;   // a virtual bus rather than a kernel device

    bool operator==(const PortEntry&) const = default;
};

}  // namespace korven::ports
