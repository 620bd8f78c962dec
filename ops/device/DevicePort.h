#pragma once
// The open bus port a device session works through. The window moves its port through its own rate
// change; the command-line tool through its connection.

#include "bus/binding/BusLibrary.h"

#include <cstdint>

namespace korven::ops {

class DevicePort {
public:
    virtual ~DevicePort() = default;
    virtual const BusEntries& bus() const = 0;
    virtual VarnelHandle handle() const = 0;
    virtual int generation() const = 0;
    virtual std::uint32_t rate() const = 0;
    // Moves the port; false when the rate is refused (the old one stays).
    virtual bool setRate(std::uint32_t rate) = 0;
};

}  // namespace korven::ops
