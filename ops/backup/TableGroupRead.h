#pragma once
// The whole tables of several devices by group reads: the devices of one rate whose models are known and
// have the group reads (two or more of them) are read in one bulk read when the first of them is due.
// Each table is then taken as Read All takes its first read (a device of another model is read again with
// its own table); a device whose slot stayed empty, and every other device, is read on its own as before.

#include "ops/backup/BackupRun.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korven::ops {

class TableGroupRead {
public:
    TableGroupRead(DevicePort& port, std::span<const DeviceLocation> devices, bool over3m);

    // Device `i` of the list read whole, as ReadDeviceAt reads it.
    DeviceRead read(std::size_t i, const std::function<std::string(std::uint16_t)>& statusText = {});

    // Bulk reads sent so far.
    std::size_t groupReads() const { return groupReads_; }

private:
    struct Slot {
        bool grouped = false;      // read in its rate's bulk read
        bool fetched = false;      // the bulk read has gone out
        std::uint16_t status = 0;  // its status word there
        std::vector<std::uint8_t> bytes;  // its table, when its reply was taken
    };
    void fetch(std::uint32_t rate);

    DevicePort& port_;
    std::vector<DeviceLocation> devices_;
    bool over3m_;
    std::vector<Slot> slots_;
    std::size_t groupReads_ = 0;
};

}  // namespace korven::ops
