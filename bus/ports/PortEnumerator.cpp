/*
 * Builds the port list afresh from the file system on each call and keeps no result between calls.
 * Hardware ports come from the tty class folder of the sysfs tree: each entry must have a plain
 * name, be accepted by the classification and have a device node before it is described. Virtual
 * buses come from their own folder. The two groups are sorted separately and then joined, hardware
 * first, so a name claimed by hardware hides a bus of the same name.
 */
#include "PortEnumerator.h"

#include "common/VirtualBusDirectory.h"
#include "NaturalOrder.h"
#include "SysfsAttribute.h"
#include "TtyClassification.h"
#include "UdevDescription.h"
#include "UsbDevice.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace korven::ports {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVirtualBusDescription = "virtual bus";

bool ByName(const PortEntry& a, const PortEntry& b) { return NaturalLess(a.name, b.name); }

// A tty name fit to be joined to the device folder: no separators, no "." or "..".
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string UsbFallbackDescription(TtyKind kind, const std::optional<UsbDevice>& usb) {
    std::string text = kind == TtyKind::UsbAcm ? "USB communication device" : "USB serial converter";
    // The identifiers are added only as a pair, giving for example "USB serial converter
    // 1234:abcd"; with either one empty the general text stands alone.
    if (usb && !usb->vendorId.empty() && !usb->productId.empty()) text += " " + usb->vendorId + ":" + usb->productId;
    return text;
}

}  // namespace

PortEnumerator::PortEnumerator() : PortEnumerator("/sys", "/dev", korven::VirtualBusDirectory()) {}

PortEnumerator::PortEnumerator(fs::path sysfsRoot, fs::path devRoot, fs::path virtualBusDir)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)), virtualBusDir_(std::move(virtualBusDir)) {
    // Must be decided from the path as passed in, before the next line may replace it with its
    // resolved form.
    useUdev_ = sysfsRoot_ == fs::path("/sys");
    if (const auto resolved = Resolve(sysfsRoot_)) sysfsRoot_ = *resolved;
}

std::vector<PortEntry> PortEnumerator::hardwarePorts() const {
    std::vector<PortEntry> ports;
    std::error_code ec;
    // Entries may come and go while we look (an adapter being unplugged): every step tolerates a
    // missing file and simply leaves that entry out.
    for (fs::directory_iterator it(sysfsRoot_ / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!PlainName(name)) continue;
        fs::path device;
        const auto kind = ClassifyTty(it->path(), name, device);
        if (!kind) continue;
        const fs::path node = devRoot_ / name;
        std::error_code nodeEc;
        // An error while looking counts as a missing node, so the entry is left out rather than
        // ending the scan.
        if (!fs::exists(node, nodeEc)) continue;

        std::string description;
        std::optional<UsbDevice> usb;
        // Descriptions are tried in order, each only while the text is still empty: the USB
        // device's own, then udev's, then one built from the kind. A UART skips the USB lookup.
        if (*kind != TtyKind::Uart) {
            usb = FindUsbDevice(device, sysfsRoot_);
            if (usb) description = UsbDeviceDescription(*usb);
        }
        if (description.empty() && useUdev_) description = UdevDescription(LookUpUdevNames(name));
        if (description.empty())
            description = *kind == TtyKind::Uart ? UartDescription(it->path(), device, sysfsRoot_)
                                                 : UsbFallbackDescription(*kind, usb);
        ports.push_back({name, node.string(), CleanDeviceText(description), false});
    }
    // Directory iteration has no defined order, so sorting is what keeps the list stable between
    // refreshes.
    std::sort(ports.begin(), ports.end(), ByName);
    return ports;
}

std::vector<PortEntry> PortEnumerator::virtualBuses() const {
    std::vector<PortEntry> buses;
    for (const auto& bus : korven::ListVirtualBuses(virtualBusDir_))
        buses.push_back({bus.name, bus.link.string(), std::string(kVirtualBusDescription), true});
    std::sort(buses.begin(), buses.end(), ByName);
    return buses;
}

std::vector<PortEntry> PortEnumerator::list() const {
    std::vector<PortEntry> list = hardwarePorts();
    std::set<std::string> taken;
    // Only hardware names are collected; buses are not checked against one another.
    for (const auto& port : list) taken.insert(port.name);
    for (auto& bus : virtualBuses())
        if (!taken.contains(bus.name)) list.push_back(std::move(bus));
    return list;
}

}  // namespace korven::ports
