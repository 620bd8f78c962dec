/*
 * Asks udev for the database names of a tty, climbing from the tty through its parents until one
 * of them has a model or a vendor. Each udev handle that must be released is held by a smart
 * pointer, and any failure on the way leaves the names empty.
 */
#include "UdevDescription.h"

#include "SysfsAttribute.h"

#include <libudev.h>

#include <memory>

namespace korven::ports {
namespace {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

std::string Property(udev_device* device, const char* key) {
    const char* value = udev_device_get_property_value(device, key);
    return value == nullptr ? std::string{} : CleanDeviceText(value);
}

}  // namespace

UdevNames LookUpUdevNames(std::string_view name) {
    UdevNames names;
    // Declared before `tty`, so the device is released first and the context last.
    const UdevPtr context(udev_new());
    if (!context) return names;
    const std::string sysname(name);
    const UdevDevicePtr tty(udev_device_new_from_subsystem_sysname(context.get(), "tty", sysname.c_str()));
    if (!tty) return names;
    // Parents belong to the child that returned them: no unref for them.
    for (udev_device* d = tty.get(); d != nullptr; d = udev_device_get_parent(d)) {
        names.model = Property(d, "ID_MODEL_FROM_DATABASE");
        if (!names.model.empty()) {
            // Read from the device that gave the model, even if it is empty there, so names of two
            // devices are not mixed.
            names.vendor = Property(d, "ID_VENDOR_FROM_DATABASE");
            return names;
        }
        // A vendor without a model ends the climb too: a model found higher up could belong to a
        // hub or controller.
        if (std::string vendor = Property(d, "ID_VENDOR_FROM_DATABASE"); !vendor.empty()) {
            names.vendor = std::move(vendor);
            return names;
        }
    }
    return names;
}

std::string UdevDescription(const UdevNames& names) {
    if (names.model.empty()) return names.vendor;
    if (names.vendor.empty()) return names.model;
    return names.model + " (" + names.vendor + ")";
}

}  // namespace korven::ports
