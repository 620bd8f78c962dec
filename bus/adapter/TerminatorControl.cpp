/*
 * Finds the interface by its product string in a freshly read chip list, then switches or reads
 * its terminator through the driver. Both operations get their chip from interface(), which yields
 * nothing until FTDI_LoadFWEntries has succeeded or while reaching the chip would take a port from
 * its user. Standard exceptions from the driver end as a plain failure result in the public calls.
 */
#include "TerminatorControl.h"

#include "SystemCbusDriver.h"

#include <algorithm>
#include <exception>

namespace korven::adapter {

TerminatorControl::TerminatorControl() : TerminatorControl(std::make_unique<SystemCbusDriver>()) {}

TerminatorControl::TerminatorControl(std::unique_ptr<CbusDriver> driver) : driver_(std::move(driver)) {}

bool TerminatorControl::FTDI_LoadFWEntries() {
    if (loaded_) return true;
    try {
        loaded_ = driver_ != nullptr && driver_->usable();
    } catch (const std::exception&) {
        loaded_ = false;
    }
    return loaded_;
}

int TerminatorControl::FTDI_GetUSBDevice() {
    if (!FTDI_CheckFWEntries()) return -1;
    try {
        // The index counts within this listing only; a later listing may order the chips
        // differently.
        const auto chips = driver_->chips();
        for (std::size_t i = 0; i < chips.size(); ++i)
            if (chips[i].usb.product == kTerminatorInterfaceProduct) return static_cast<int>(i);
    } catch (const std::exception&) {
    }
    return -1;
}

std::optional<FtdiChip> TerminatorControl::interface() {
    if (!FTDI_CheckFWEntries()) return std::nullopt;
    auto chips = driver_->chips();
    const auto it = std::find_if(chips.begin(), chips.end(),
                                 [](const FtdiChip& c) { return c.usb.product == kTerminatorInterfaceProduct; });
    if (it == chips.end()) return std::nullopt;
    // Reaching the chip would hang up its ports: not while any of them is in use, by anyone.
    if (driver_->disturbsSerialPorts(*it)) {
        // The session's own port is matched by name first, so its chip is refused without asking
        // the driver whether the port is in use.
        const bool sessionPort =
            !openPort_.empty() && std::find(it->ttyNames.begin(), it->ttyNames.end(), openPort_) != it->ttyNames.end();
        if (sessionPort || driver_->portsInUse(*it)) return std::nullopt;
    }
    return std::move(*it);
}

bool TerminatorControl::EnableTerminator(bool term) {
    try {
        const auto chip = interface();
        if (!chip) return false;
        return driver_->setBitMode(*chip, term ? kTerminatorOnMask : kTerminatorOffMask);
    } catch (const std::exception&) {
        return false;
    }
}

bool TerminatorControl::GetTerminator(bool& term) {
    try {
        const auto chip = interface();
        if (!chip) return false;
        // Asked before readPins, because the read itself could reset the pins.
        if (driver_->readChangesPins(*chip)) {
            term = false;  // unknown: shown off, and a click switches it
            return true;
        }
        const auto pins = driver_->readPins(*chip);
        if (!pins) return false;
        // Only bit 3 counts: pins 0x0A read as on, 0x07 as off.
        term = (*pins & kTerminatorPin) != 0;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace korven::adapter
