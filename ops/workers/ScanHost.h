#pragma once
// What the scan worker needs from the window that runs it. Every call comes on the window thread, from a
// step the worker hands over; the window decides how each is shown.

#include "bus/binding/BusLibrary.h"
#include "ops/rules/DeviceList.h"

#include <cstdint>
#include <string>

namespace korven::ops {

class ScanHost {
public:
    virtual ~ScanHost() = default;

    // The wait cursor for as long as a scan worker exists.
    virtual void showScanBusy(bool busy) = 0;

    // The port session and the choices the scan copies at its start.
    virtual VarnelHandle handle() const = 0;
    virtual BusEntries busEntries() const = 0;
    virtual int generation() const = 0;
    virtual bool advancedPing() const = 0;
    virtual std::string rateText() const = 0;   // the rate box as typed
    virtual std::uint32_t maxRate() const = 0;  // the highest rate the system allows
    virtual bool over3M() const = 0;
    virtual std::uint32_t userRate() const = 0;  // the rate the port runs at

    virtual bool portActive() = 0;
    // The port is open and the scan button is still down.
    virtual bool scanActive() = 0;
    // Moves the port to `rate`; false leaves the port at its old rate.
    virtual bool changeRate(std::uint32_t rate) = 0;

    // The scan button stops from now on, the other operations wait, list and image are cleared, the rate
    // box is locked.
    virtual void showScanStarted() = 0;
    // The first rate change failed: the scan button comes up again.
    virtual void releaseScanButton() = 0;
    virtual void showProgress(int percent) = 0;
    virtual void showStatus(std::uint16_t status) = 0;
    virtual void showSending() = 0;
    virtual void addDevice(const DeviceListRow& row) = 0;
    // A device answered whose model belongs to the other Protocol 2.0 generation, `generation`: the scan
    // lists it by the wrong layout or not at all (`row` as it would be listed).
    virtual void heardOtherGeneration(const DeviceListRow& row, int generation) = 0;
    // Shown once the calling step has returned (a message box must not run inside a step the worker awaits).
    virtual void warnLater(const std::string& text) = 0;
    // The worker has ended by itself: the window stops the scan.
    virtual void scanEnded() = 0;
};

}  // namespace korven::ops
