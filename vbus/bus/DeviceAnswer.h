#pragma once
// What one device makes of one instruction packet of its protocol: whether it is concerned at all, what
// it does to its registers, and the status packet it sends back (error byte and data), if any.
//
// Addressing: a device takes packets to its own ID and broadcasts (0xFE). Protocol 1.0 answers only the
// bulk read among broadcasts (the MX series, in the order listed). Protocol 2.0 answers a broadcast ping (all devices, ascending ID) and the sync and bulk
// reads that list it (in the order listed; every known model has them); other broadcasts are executed silently. "Status Return Level"
// 0 answers only pings, 1 pings and reads, 2 everything; the level in force when the packet arrived
// counts, so the write that lowers it is still answered.
//
// Errors, protocol 1.0 (bits of the error byte): Range (0x08) for a read or write beyond the table, a
// write into a read-only row, or an ID or baud code the device cannot take; Instruction (0x40) for an
// unknown instruction or malformed parameters; Checksum (0x10) for a packet to its ID with a bad checksum.
// Protocol 2.0 (error numbers): Data Range (4) for an access beyond the table or an impossible ID or baud
// code, Access (7) for a write into a read-only row, Data Length (5) for malformed parameters,
// Instruction (2) for an unknown instruction, CRC (3) for a packet to its ID with a bad CRC.
// A refused write changes nothing. While a hardware error stands (a Protocol 2.0 servo's "Hardware Error
// Status"), every Protocol 2.0 status packet of the device carries the alert bit (0x80).

#include "vbus/devices/SimDevice.h"

#include "buslib/protocol/Protocol.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korven::vbus {

struct DeviceAnswer {
    enum class After { Nothing, AdoptIdentity, Restart };

    bool reply = true;    // a status packet goes back
    int order = 0;        // rank among several devices answering one packet
    std::uint8_t error = 0;
    std::vector<std::uint8_t> data;
    After after = After::Nothing;  // what happens once the reply has left (at once without a reply)
    // A part of a fast group read's one reply (buslib/protocol/FastReply.h): the reply's length field, and
    // whether the device is listed first and so sends the header.
    std::uint16_t fastLength = 0;
    bool fastFirst = false;
};

// Nothing when the packet does not concern the device.
std::optional<DeviceAnswer> AnswerProtocol1(SimDevice& device, const protocol::Packet& packet);
std::optional<DeviceAnswer> AnswerProtocol2(SimDevice& device, const protocol::Packet& packet);

// A packet with a bad checksum or CRC whose ID field names the device (broadcasts get no answer).
std::optional<DeviceAnswer> AnswerChecksumFault(const SimDevice& device, std::uint8_t id);

}  // namespace korven::vbus
