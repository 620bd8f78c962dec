/*
 * Walks the USB devices in sysfs and builds one record per FTDI chip, holding its USB data, serial
 * port names and CBUS GPIO device node. ListFtdiChips resolves and filters the device entries,
 * ReadInterfaces fills in what hangs below each one, and the results are sorted because directory
 * order is unspecified. Directory errors shorten the result instead of throwing.
 */
#include "FtdiChips.h"

#include "bus/ports/NaturalOrder.h"
#include "bus/ports/SysfsAttribute.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <tuple>

namespace korven::adapter {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFtdiVendorId = "0403";

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The prefix is 8 characters long, so the size check keeps a bare "gpiochip" from passing all_of
// on an empty range. "gpiochip12" passes, "gpiochip1a" does not.
bool IsGpioChipName(std::string_view name) {
    if (!StartsWith(name, "gpiochip") || name.size() == 8) return false;
    return std::all_of(name.begin() + 8, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The error_code overloads keep a vanished or unreadable directory from throwing; the caller gets
// the entries collected so far, possibly none.
std::vector<fs::path> Children(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    return out;
}

// Looks through the device's interfaces ("1-2:1.0") for its serial ports and its CBUS GPIO chip.
void ReadInterfaces(FtdiChip& chip, bool& boundToFtdiSio, const fs::path& devRoot) {
    // The colon matters: for device "1-2" the prefix "1-2:" matches interface "1-2:1.0" but not
    // "1-2.1", a device behind a hub.
    const std::string interfacePrefix = chip.usb.path.filename().string() + ":";
    for (const fs::path& iface : Children(chip.usb.path)) {
        if (!StartsWith(iface.filename().string(), interfacePrefix)) continue;
        if (ports::LinkTargetName(iface / "driver") == "ftdi_sio") boundToFtdiSio = true;
        std::vector<fs::path> places{iface};
        for (const fs::path& child : Children(iface)) {
            const std::string name = child.filename().string();
            if (StartsWith(name, "ttyUSB")) {
                chip.ttyNames.push_back(name);
                places.push_back(child);
            }
        }
        // The GPIO chip is looked for directly under the interface and under each of its ttyUSB
        // directories. The first one with a node in devRoot is kept.
        for (const fs::path& place : places) {
            for (const fs::path& child : Children(place)) {
                const std::string name = child.filename().string();
                std::error_code ec;
                if (IsGpioChipName(name) && !chip.gpioChip && fs::exists(devRoot / name, ec))
                    chip.gpioChip = devRoot / name;
            }
        }
    }
    std::sort(chip.ttyNames.begin(), chip.ttyNames.end(), ports::NaturalLess);
}

}  // namespace

std::vector<FtdiChip> ListFtdiChips(const fs::path& sysfsRoot, const fs::path& devRoot) {
    std::vector<FtdiChip> chips;
    const auto root = ports::Resolve(sysfsRoot);
    if (!root) return chips;
    std::set<fs::path> seen;
    for (const fs::path& entry : Children(*root / "bus" / "usb" / "devices")) {
        if (entry.filename().string().find(':') != std::string::npos) continue;  // an interface
        const auto dir = ports::Resolve(entry);
        // Containment is checked on resolved paths, so a link leading out of the tree is dropped.
        // The insert comes last and skips a directory already reached through another entry.
        if (!dir || !ports::IsWithin(*dir, *root) || !seen.insert(*dir).second) continue;
        auto usb = ports::ReadUsbDevice(*dir);
        if (!usb) continue;
        FtdiChip chip{std::move(*usb), {}, std::nullopt};
        bool boundToFtdiSio = false;
        ReadInterfaces(chip, boundToFtdiSio, devRoot);
        // Either sign is enough, so a chip with the vendor ID but no bound driver stays in the
        // list, possibly without serial ports.
        if (chip.usb.vendorId != kFtdiVendorId && !boundToFtdiSio) continue;
        chips.push_back(std::move(chip));
    }
    std::sort(chips.begin(), chips.end(), [](const FtdiChip& a, const FtdiChip& b) {
        return std::tie(a.usb.busNumber, a.usb.deviceNumber, a.usb.path) <
               std::tie(b.usb.busNumber, b.usb.deviceNumber, b.usb.path);
    });
    return chips;
}

}  // namespace korven::adapter
