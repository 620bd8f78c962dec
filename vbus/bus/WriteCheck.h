#pragma once
// Whether a device takes a write from the bus, and why not.

#include "vbus/devices/SimDevice.h"

#include <span>

namespace korven::vbus {

enum class WriteRefusal { None, OutOfTable, ReadOnly, BadIdentity };

inline WriteRefusal CheckWrite(const SimDevice& device, int address, std::span<const std::uint8_t> data) {
    switch (device.memory().checkWrite(address, static_cast<int>(data.size()))) {
    case Access::OutOfTable: return WriteRefusal::OutOfTable;
    case Access::ReadOnly: return WriteRefusal::ReadOnly;
    case Access::Ok: break;
    }
    return device.acceptsIdentityWrite(address, data) ? WriteRefusal::None : WriteRefusal::BadIdentity;
}

}  // namespace korven::vbus
