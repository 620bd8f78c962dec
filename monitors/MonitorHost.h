#pragma once
// What a monitor window may see of the main window: the selected device's memory image and catalogue
// state, the session's permissions, the auto update, and the bus (entries, handle, lock). The monitors
// reach the main window only through this interface; every call is made on the window thread.

#include "bus/binding/BusLibrary.h"
#include "catalogue/DeviceImage.h"
#include "catalogue/MemMapInfo.h"
#include "catalogue/selection/Selection.h"
#include "ops/core/BusLock.h"

#include <cstdint>

class QWidget;

namespace korven::monitors {

class MonitorHost {
public:
    virtual ~MonitorHost() = default;

    // The memory image of the selected device (`DXMemoryMap`), as the auto update last stored it.
    virtual const TDXAXRXMemoryMap& DXMemoryMap() const = 0;
    // The working control table (`MemMapInfo`): row limits of the selected model.
    virtual const WorkingTable& MemMapInfo() const = 0;
    // Factory defaults that `WhoAreYou` refreshes each time a monitor identifies the image.
    virtual TFactoryDefault& FactoryDefault() = 0;
    // The bound bus library's generation (`VARNEL_VER`): 1, 2 or 3.
    virtual int VARNEL_VER() const = 0;
    // The control mode the main window follows (`DXCtrlMode`).
    virtual TDXCtrlMode DXCtrlMode() const = 0;

    // The port is open.
    virtual bool comactive() = 0;
    // Edits (and so any write by a monitor) are allowed.
    virtual bool DoEdit() const = 0;
    // The target ID (the main window's ID box).
    virtual int TargetID() const = 0;

    // Executes the main window's auto-update start action (it (re)starts the auto-update worker).
    virtual void startAutoUpdate() = 0;
    // An auto-update worker exists and has not been told to terminate.
    virtual bool AssignedMMThreadAutUpdate() const = 0;

    // The process-wide bus lock; every bus call of a monitor holds it for the call.
    virtual BusLock& busLock() = 0;
    // The bound library's entries and the open port's handle (`devid`, 0 when closed).
    virtual const BusEntries& busEntries() const = 0;
    virtual VarnelHandle devid() const = 0;

    // The main window itself, for placing a monitor beside it.
    virtual QWidget* mainWidget() = 0;
};

}  // namespace korven::monitors
