#pragma once
// Sampling chosen items of several devices on one bus: each device is read whole once (its model picks
// its table and the items are looked up there), then every sample reads only the spans that hold its
// items. A read that gets no reply leaves that sample of the device empty; a device that misses three in
// a row has stopped answering and is tried again only once a second, so the others keep their pace.

#include "ReadSpans.h"
#include "WatchItem.h"

#include "bus/binding/BusLibrary.h"
#include "ops/device/DeviceSession.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korven::ops {

// Why a device cannot be watched: it did not answer its first read, or lacks an item.
class WatchSetupError : public std::runtime_error {
public:
    WatchSetupError(bool busFailure, const std::string& message, std::uint16_t status = 0)
        : std::runtime_error(message), bus_(busFailure), status_(status) {}
    bool busFailure() const { return bus_; }
    std::uint16_t status() const { return status_; }

private:
    bool bus_;
    std::uint16_t status_;
};

struct WatchedDevice {
    int id = 0;
    std::string model;
    std::unique_ptr<DeviceSession> snapshot;
    std::vector<WatchItem> items;
    std::vector<ReadSpan> spans;
    bool fresh = false;      // this sample read the device's items
    bool lost = false;       // stopped answering
    int failures = 0;        // reads in a row without a reply
    double failingSince = 0; // seconds: the first of them
    double retryAt = 0;      // seconds: when a device that stopped answering is tried again
    std::uint16_t lastStatus = 0;

    std::vector<std::uint8_t> bytesOf(const WatchItem& item) const { return snapshot->itemBytes(item.address); }
};

// What became of a device in one sample.
enum class DeviceEvent { None, Lost, Back };

class BusWatch {
public:
    static constexpr double kRetryPeriod = 1.0;
    static constexpr int kLostAfter = 3;

    BusWatch(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m);

    // Reads device `id` whole and looks its items up (addresses or captions); throws WatchSetupError.
    void addDevice(int id, const std::vector<std::string>& itemSpecs);

    // One sample at `seconds` since the start: the spans of every device that answers (or is due for
    // another try). Returns, per device, whether it stopped answering or answers again.
    std::vector<DeviceEvent> sample(double seconds);

    // The port was opened again after it failed: the same devices on a new handle.
    void setHandle(VarnelHandle handle) { handle_ = handle; }
    // Seconds since the start when the earliest device that stopped answering is due for another try;
    // nothing while every device answers.
    std::optional<double> nextRetry() const;
    // Every device has stopped answering: a sample before nextRetry() would read nothing.
    bool allLost() const;
    // The last sample met a failed port (write error, line hung up) rather than a silent device.
    bool portFailed() const { return portFailed_; }

    const std::vector<WatchedDevice>& devices() const { return devices_; }
    std::size_t transactions() const { return transactions_; }

private:
    bool readSpans(WatchedDevice& d);

    BusEntries bus_;
    VarnelHandle handle_;
    int generation_;
    bool over3m_;
    std::vector<WatchedDevice> devices_;
    std::vector<std::uint8_t> buffer_;
    std::size_t transactions_ = 0;
    bool portFailed_ = false;
};

}  // namespace korven::ops
