#pragma once
// Read All: one block read of the selected table's length from address 0, re-read with the device's own
// table when another model answered, with the short fall-back table when the device refuses the range.

#include "bus/binding/BusLibrary.h"
#include "catalogue/DeviceImage.h"

#include <cstdint>
#include <span>
#include <vector>

namespace korven {

// What Read All needs from its owner (the main window, or the command-line tool).
class ReadAllHost {
public:
    virtual ~ReadAllHost() = default;
    virtual int generation() const = 0;
    virtual int tableSize() const = 0;                         // DXTableSize
    virtual std::uint16_t deviceType() const = 0;              // DXDeviceType
    virtual void selectControlTable(std::uint16_t model) = 0;  // SelectControlTable
    virtual TFactoryDefault& factoryDefault() = 0;             // updated by the identification
    virtual void sending() {}                                  // "Sending" before each read
    virtual void showStatus(std::uint16_t /*status*/) {}       // after each read
};

struct ReadAllResult {
    bool ok = false;
    std::uint16_t status = 0;        // status of the last read
    int reads = 0;                   // block reads sent
    std::vector<std::uint8_t> bytes; // the whole image buffer; the first tableSize() bytes are the table
};

// The bytes of the first read when they came from elsewhere (a group read of several devices' tables):
// exactly tableSize() bytes from address 0 and the status word of their reply.
struct FirstRead {
    std::span<const std::uint8_t> bytes;
    std::uint16_t status = 0;
};

// With `first`, its bytes stand for the first read; a re-read goes to the bus as without.
ReadAllResult ReadAllCore(const BusEntries& bus, VarnelHandle handle, std::uint8_t id, ReadAllHost& host,
                          const FirstRead* first = nullptr);

}  // namespace korven
