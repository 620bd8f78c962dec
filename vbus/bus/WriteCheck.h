#pragma once
// Whether a device takes a write from the bus, and why not: beyond the table, a read-only row, an ID or
// baud code the device cannot take, a value outside the item's range, an item not writable now (EEPROM
// while torque is on).

#include "vbus/devices/SimDevice.h"

#include <span>

namespace korven::vbus {

enum class WriteRefusal { None, OutOfTable, ReadOnly, BadIdentity, OutOfRange, NotNow };

inline WriteRefusal CheckWrite(const SimDevice& device, int address, std::span<const std::uint8_t> data) {
    switch (device.memory().checkWrite(address, static_cast<int>(data.size()))) {
    case Access::OutOfTable: return WriteRefusal::OutOfTable;
    case Access::ReadOnly: return WriteRefusal::ReadOnly;
    case Access::Ok: break;
    }
    if (!device.acceptsIdentityWrite(address, data)) return WriteRefusal::BadIdentity;
    switch (device.judgeWrite(address, data)) {
    case WriteVerdict::OutOfRange: return WriteRefusal::OutOfRange;
    case WriteVerdict::NoAccess: return WriteRefusal::NotNow;
    case WriteVerdict::Take: break;
    }
    return WriteRefusal::None;
}

}  // namespace korven::vbus
