#pragma once
// Names the system's hardware database gives a serial device, read through udev.

#include <string>
#include <string_view>

namespace korven::ports {

struct UdevNames {
    std::string model;   // ID_MODEL_FROM_DATABASE of the tty or its nearest ancestor that has one
    std::string vendor;  // ID_VENDOR_FROM_DATABASE of the same device
};

// Looks the tty `name` up in udev's database. Both names are empty when udev is not there, does not know
// the device or its database has no entry; the texts are cleaned for display.
UdevNames LookUpUdevNames(std::string_view name);

// "model (vendor)", or whichever of the two is known; empty when neither is.
std::string UdevDescription(const UdevNames& names);

}  // namespace korven::ports
