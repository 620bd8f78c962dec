#pragma once
// Writing one item of a device, the grid's cell edit and the command line's write alike: the typed text
// parsed and limited as the item's editor does, the value out of range written as its nearest allowed
// value or refused, a servo's EEPROM item with torque on written after torque is switched off or
// refused, a new ID or rate refused or asked about when another device already answers there, then one
// block write of exactly the item's width. A failed write is read back after 100 ms so that the image
// shows what the device holds; a confirmed write may be read back too. Every byte read or written enters
// the session through its owner. The questions go to the owner: the window asks the user, the command
// line answers from its options.

#include "grid/rules/EditRules.h"
#include "ops/device/DevicePort.h"
#include "ops/device/DeviceSession.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korven {
struct ServoItem;
}

namespace korven::ops {

// What the owner of the session asks, shows and does while an item is written.
class ItemWriteHost {
public:
    virtual ~ItemWriteHost() = default;

    // The questions. The value is outside what the item allows (`beeps` warnings of the limit check):
    // write `nearest`, the nearest allowed value?
    virtual bool writeNearest(int beeps, const std::string& nearest) = 0;
    // The item lies in the EEPROM area a servo locks while torque is on: switch torque off and write?
    virtual bool switchTorqueOff(const TMemMapInfo& row, const ServoItem& torque) = 0;
    // Another device already answers where the write moves the device (`occupied` says who): write anyway?
    virtual bool writeOverOccupant(const std::string& occupied) = 0;
    // The port cannot move to `rate` to look for another device there: write without looking?
    virtual bool writeUnlooked(std::uint32_t rate) = 0;

    // What is shown: "Sending" before each exchange, the status word after it, the error sound of a
    // refused write.
    virtual void sending() {}
    virtual void showStatus(std::uint16_t /*status*/) {}
    virtual void writeRefused() {}
    // The pause before a read-back.
    virtual void pause(std::chrono::milliseconds ms);
    // Bytes of the device (written, or `readBack`) enter the session (the window: its ApplyDeviceData).
    // The port is moved to a new rate afterwards when the owner has not moved it.
    virtual void takeIn(DeviceSession& session, int id, std::span<const std::uint8_t> bytes, int start,
                        std::uint16_t status, bool readBack);
};

struct ItemWriteRequest {
    int id = 0;              // the device's ID before the write
    int address = 0;         // the first address of the item
    std::string_view text;   // as typed (a list item: its entry's text or number)
    bool send = true;        // false: prepare only (the port is closed)
    bool confirm = false;    // read the item back after a confirmed write too
};

enum class ItemWriteResult {
    Written,          // the device confirmed the write (and, when asked, the read-back holds the value)
    NotAnItem,        // the address does not start a shown item of the table
    ReadOnly,         // a ROM item
    Unparsable,       // the text is no value of the item
    OutOfRange,       // outside what the item allows, and not to be written as the nearest value
    NotSent,          // prepared, nothing sent (the request said so)
    TorqueOn,         // an EEPROM item with torque on, and torque not to be switched off
    TorqueOffFailed,  // switching torque off failed: nothing written
    Occupied,         // another device answers where the device would go, and the write is not wanted
    CannotLook,       // the port cannot move to look for another device, and the write is not wanted
    Failed,           // the write failed (the item was read back when the device answered)
    PortLost,         // after looking for another device, the port cannot go back to the device's rate
    NotFollowed,      // written, but the port cannot follow the device to its new rate
    NotConfirmed,     // written, but the read-back got no reply
    ReadBackDiffers,  // written, but the device holds another value
};

struct ItemWriteOutcome {
    ItemWriteResult result = ItemWriteResult::NotAnItem;
    int gridRow = -1;
    int width = 0;
    std::optional<EditResult> edit;  // the limited value and its bytes, once parsed
    std::uint16_t status = 0;        // of the last exchange
    std::string occupied;            // Occupied: who answers there, in words
    std::uint32_t lookRate = 0;      // CannotLook, PortLost: the rate the port could not move to
    bool readBack = false;           // the item was read back (after a failed write, or to confirm)
    int id = 0;                      // where the device answers afterwards
    std::uint32_t rate = 0;
};

// Before a device is moved from (id, rate) to (newId, newRate): whether another device answers there. The
// port is moved to the new rate to look and back to `rate`; an occupant is told before a port that
// could not go back.
struct OccupantLook {
    enum class State { Free, Occupied, CannotLook, PortLost } state = State::Free;
    std::string occupied;      // Occupied: "ID 5 at 57600 bit/s is already taken by device 5 (AX-12)"
    std::uint32_t rate = 0;    // CannotLook, PortLost: the rate the port could not move to
};
OccupantLook LookForOccupant(DevicePort& port, int id, std::uint32_t rate, int newId, std::uint32_t newRate);

ItemWriteOutcome WriteItem(DeviceSession& session, DevicePort& port, ItemWriteHost& host, const ItemWriteRequest& request);

}  // namespace korven::ops
