#pragma once
// What the "Robot View" window may see of the main window: the open port (entries, handle, protocol
// generation, rate) and the bus lock it shares with the auto update and the monitors, the devices of the
// device list, and the two things it asks the main window to do: select a device, plot one of its items.
// Every call is made on the window thread.

#include "bus/binding/BusLibrary.h"
#include "ops/core/BusLock.h"

#include <cstdint>
#include <vector>

class QWidget;

namespace korven::monitors {

class RobotViewHost {
public:
    virtual ~RobotViewHost() = default;

    virtual BusLock& busLock() = 0;
    virtual const BusEntries& busEntries() const = 0;
    // The open port's handle; 0 when closed.
    virtual VarnelHandle devid() const = 0;
    virtual int generation() const = 0;
    virtual bool over3m() const = 0;
    // The port's rate (bit/s).
    virtual std::uint32_t rate() const = 0;
    // The IDs of the device list's rows at the port's rate, ascending, each once.
    virtual std::vector<int> listedDevices() const = 0;
    // Selects device `id` in the main window and reads it, as a click on its row of the device list does.
    virtual void selectDevice(int id) = 0;
    // Selects device `id` and plots its item at `address` (the Plot window, fed by the auto update).
    virtual void plotItem(int id, int address) = 0;
    // The main window, for placing the window beside it and for the dialogs.
    virtual QWidget* mainWidget() = 0;
};

}  // namespace korven::monitors
