/*
 * Decides whether a tty class entry is a real serial port and words a description for it.
 * ClassifyTty judges by the entry's device link, its name, its "type" attribute and finally a
 * bound driver, in that order. UartDescription then works from the device path that ClassifyTty
 * resolved.
 */
#include "TtyClassification.h"

#include "SysfsAttribute.h"

#include <array>
#include <string>
#include <system_error>

namespace korven::ports {
namespace fs = std::filesystem;

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool OnSerialBase(const fs::path& device) { return LinkTargetName(device / "subsystem") == "serial-base"; }

// Tests the link itself without following it; a missing link simply gives false.
bool HasDriver(const fs::path& device) {
    std::error_code ec;
    return fs::is_symlink(device / "driver", ec);
}

// UART types of the 8250 family as the serial core numbers them (0 is "unknown").
std::string_view Uart8250TypeName(std::uint64_t type) {
    static constexpr std::array<std::string_view, 14> kNames = {
        "", "8250", "16450", "16550", "16550A", "Cirrus", "16650", "16650V2", "16750", "Startech",
        "16C950/954", "16654", "16850", "RSA"};
    // Type 0 and numbers beyond the table both give an empty name, which the caller treats as
    // unknown.
    return type < kNames.size() ? kNames[type] : std::string_view{};
}

}  // namespace

// Climbs while the directory is on the serial-base bus and its parent is still within sysfsRoot.
// For a/b/c with b and c on that bus the result is a.
fs::path HardwareDevice(const fs::path& device, const fs::path& sysfsRoot) {
    fs::path dir = device;
    while (OnSerialBase(dir) && dir != sysfsRoot && IsWithin(dir.parent_path(), sysfsRoot) &&
           dir != dir.parent_path())
        dir = dir.parent_path();
    return dir;
}

std::optional<TtyKind> ClassifyTty(const fs::path& classDir, std::string_view name, fs::path& device) {
    const auto resolved = Resolve(classDir / "device");
    if (!resolved) return std::nullopt;
    // Set before the remaining checks, so `device` may be filled in even when the entry is then
    // turned down.
    device = *resolved;
    if (StartsWith(name, "ttyUSB")) return TtyKind::UsbSerial;
    if (StartsWith(name, "ttyACM")) return TtyKind::UsbAcm;

    std::error_code ec;
    if (fs::exists(classDir / "type", ec)) {
        const auto type = ReadUnsignedAttribute(classDir / "type");
        // A type that cannot be read or parsed is treated like 0, and the driver check below is
        // not tried as a second chance.
        if (!type || *type == 0) return std::nullopt;
        return TtyKind::Uart;
    }
    // Not driven by the serial core: the device must be bound to a driver. The serial core's own port
    // devices always are, so for those look at the hardware device above them.
    fs::path hardware = device;
    while (OnSerialBase(hardware) && hardware != hardware.parent_path()) hardware = hardware.parent_path();
    if (!HasDriver(hardware)) return std::nullopt;
    return TtyKind::Uart;
}

std::string UartDescription(const fs::path& classDir, const fs::path& device, const fs::path& sysfsRoot) {
    const std::string name = classDir.filename().string();
    // The name table holds only 8250 types, so other ports go straight to the driver name. Type 4
    // on a ttyS port gives "Serial port (16550A)".
    if (StartsWith(name, "ttyS")) {
        if (const auto type = ReadUnsignedAttribute(classDir / "type")) {
            if (const auto typeName = Uart8250TypeName(*type); !typeName.empty())
                return "Serial port (" + std::string(typeName) + ")";
        }
    }
    const fs::path hardware = HardwareDevice(device, sysfsRoot);
    if (const std::string driver = CleanDeviceText(LinkTargetName(hardware / "driver"), 64); !driver.empty())
        return "Serial port (" + driver + ")";
    return "Serial port";
}

}  // namespace korven::ports
