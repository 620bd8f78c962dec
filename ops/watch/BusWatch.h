#pragma once
// Sampling chosen items of several devices on one bus: each device is read whole once (its model picks
// its table and the items are looked up there), then every sample reads only the spans that hold its
// items. Spans are chosen by what they cost on the wire, the device's return delay included. Where the
// bus library and the models have the group reads, the devices' spans are fetched together: the first
// span of every device in one group read, then the second, and so on (Protocol 2.0 sync read when every
// device reads the same span, bulk read otherwise; their fast forms when every device of the read has
// them, which the library falls back from by itself); the others are read one by one. A read that gets no
// reply leaves that sample of the device empty; a device that misses three in a row has stopped answering
// and is tried again on its own only once a second, so the others keep their pace.

#include "ReadSpans.h"
#include "WatchItem.h"

#include "bus/binding/BusLibrary.h"
#include "ops/device/DeviceSession.h"

#include <cstdint>
#include <functional>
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
    bool groupReads = false; // its model answers the group reads
    bool fastReads = false;  // its model and firmware answer the fast group reads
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

    // `lineRate`: the port's rate, for the cost of the reads.
    BusWatch(const BusEntries& bus, VarnelHandle handle, int generation, bool over3m, std::uint32_t lineRate);

    // Reads device `id` whole and looks its items up (addresses or captions); throws WatchSetupError.
    void addDevice(int id, const std::vector<std::string>& itemSpecs);
    // The same with the items that `pick` chooses in the device's table.
    using ItemPicker = std::function<std::vector<WatchItem>(const WorkingTable&)>;
    void addDevice(int id, const ItemPicker& pick);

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

    // Group reads off: every device read on its own.
    void setGroupReads(bool on) { groupReadsOn_ = on; }
    // Fast group reads off: the plain sync and bulk reads even where the devices have the fast ones.
    void setFastReads(bool on) { fastReadsOn_ = on; }

private:
    bool readSpans(WatchedDevice& d);
    // Reads the spans of the devices marked in `due` in group reads; clears the mark of a device whose
    // read failed. Devices without a span of a round sit it out.
    void readGroups(std::vector<WatchedDevice*>& due, std::vector<bool>& ok);
    // The error bits by which a device refuses a read under this generation.
    std::uint8_t RefusedBits() const;

    BusEntries bus_;
    VarnelHandle handle_;
    int generation_;
    bool over3m_;
    std::uint32_t lineRate_;
    bool groupReadsOn_ = true;
    bool fastReadsOn_ = true;
    std::vector<VarnelBulkItem> items_;
    std::vector<std::uint16_t> statuses_;
    std::vector<WatchedDevice> devices_;
    std::vector<std::uint8_t> buffer_;
    std::size_t transactions_ = 0;
    bool portFailed_ = false;
};

}  // namespace korven::ops
