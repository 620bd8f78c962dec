#pragma once
// What the auto-update worker needs from the window that runs it. Every call comes on the window thread,
// from a step the worker hands over, except busLock() and deviceEpoch(), which the worker asks for once at
// its construction.

#include "bus/binding/BusLibrary.h"
#include "catalogue/DeviceImage.h"
#include "ops/core/BusLock.h"
#include "ops/device/DeviceEpoch.h"

#include <cstdint>
#include <span>

namespace korven::ops {

class AutoUpdateHost {
public:
    virtual ~AutoUpdateHost() = default;

    virtual BusLock& busLock() = 0;
    // The count of the window's own changes to the device: a read made under an older count is not shown.
    virtual const DeviceEpoch& deviceEpoch() = 0;

    // The port session and the selected device as the window holds them now.
    virtual bool portActive() = 0;
    virtual VarnelHandle handle() const = 0;
    virtual BusEntries busEntries() const = 0;
    virtual std::uint8_t targetId() const = 0;
    virtual int updateInterval() const = 0;  // ms between reads, unclamped
    virtual int tableSize() const = 0;
    virtual int generation() const = 0;
    virtual std::uint16_t deviceType() const = 0;
    virtual TFactoryDefault factoryDefault() const = 0;
    virtual const TDXAXRXMemoryMap& deviceImage() const = 0;
    virtual void selectControlTable(std::uint16_t model) = 0;

    // The auto-update button is down while the worker runs and up, starting again, once it has ended.
    virtual void showAutoUpdateRunning() = 0;
    virtual void showAutoUpdateStopped() = 0;
    virtual void showSending() = 0;
    virtual void showStatus(std::uint16_t status) = 0;
    // Each result carries the device epoch it was read under.
    // A cycle's read: the visible rows show it and the cells may be edited.
    virtual void showLiveData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status,
                              std::uint64_t epoch) = 0;
    // A cycle's read that failed, the `failures`th in a row; `gaveUp` once the worker stops for them.
    virtual void showReadFailed(std::uint8_t id, std::uint16_t status, int failures, bool gaveUp,
                                std::uint64_t epoch) = 0;
    // The image once the worker ends, every row.
    virtual void showFinalData(std::uint8_t id, std::span<const std::uint8_t> bytes, std::uint16_t status,
                               std::uint64_t epoch) = 0;
};

}  // namespace korven::ops
