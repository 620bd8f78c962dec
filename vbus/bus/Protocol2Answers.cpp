// How a protocol-2.0 device (generations 2 and 3) answers (see DeviceAnswer.h).

#include "DeviceAnswer.h"
#include "WriteCheck.h"

#include "buslib/protocol/FastReply.h"
#include "buslib/protocol/GroupPackets.h"
#include "buslib/protocol/Protocol2.h"
#include "buslib/protocol/Protocol.h"
#include "catalogue/registry/DeviceRegistry.h"

#include <algorithm>
#include <span>

namespace korven::vbus {

namespace {

namespace p2 = protocol::p2;

// Reads a little-endian 16-bit value: the bytes 0x84, 0x00 give 132. There is no bounds check, so
// each caller tests the parameter size first.
int Word(std::span<const std::uint8_t> p, std::size_t at) { return p[at] | (p[at + 1] << 8); }

// Protocol 2.0 errors are numbers, not bits, so an answer carries just one of them.
// AnswerProtocol2 may still add the alert bit on top.
DeviceAnswer Refuse(std::uint8_t error) {
    DeviceAnswer a;
    a.error = error;
    return a;
}

// The range is checked before any byte is copied. A refusal therefore returns empty data, which
// FastRead() relies on when it pads with zeros.
DeviceAnswer Read(const SimDevice& device, int address, int length) {
    if (device.memory().checkRead(address, length) != Access::Ok) return Refuse(p2::err::kDataRange);
    DeviceAnswer a;
    const auto bytes = device.memory().bytes(address, length);
    a.data.assign(bytes.begin(), bytes.end());
    return a;
}

DeviceAnswer Write(SimDevice& device, int address, std::span<const std::uint8_t> data, bool registered) {
    // Several refusal reasons share one error number: whatever the table or the value rules out
    // becomes Data Range, and a row that may not be written, or not at present, becomes Access.
    switch (CheckWrite(device, address, data)) {
    case WriteRefusal::OutOfTable:
    case WriteRefusal::BadIdentity:
    case WriteRefusal::OutOfRange: return Refuse(p2::err::kDataRange);
    case WriteRefusal::ReadOnly:
    case WriteRefusal::NotNow: return Refuse(p2::err::kAccess);
    case WriteRefusal::None: break;
    }
    DeviceAnswer a;
    if (registered) {
        device.registerWrite(address, data);
    } else {
        device.write(address, data);
        a.after = DeviceAnswer::After::AdoptIdentity;
    }
    return a;
}

// Sync read (0x82): address, length, then the IDs that answer, in that order.
std::optional<DeviceAnswer> SyncRead(const SimDevice& device, std::span<const std::uint8_t> p) {
    // Four bytes of address and length plus at least one ID make the shortest usable request.
    if (p.size() < 5) return std::nullopt;
    for (std::size_t i = 4; i < p.size(); ++i) {
        if (p[i] != device.id()) continue;
        DeviceAnswer a = Read(device, Word(p, 0), Word(p, 2));
        // The index starts at 4, so the first listed device has rank 4. Only the comparison
        // between ranks matters to the bus, not where they begin.
        a.order = static_cast<int>(i);
        return a;
    }
    return std::nullopt;
}

// Sync write (0x83): address, length L, then (ID, L bytes) per device.
std::optional<DeviceAnswer> SyncWrite(SimDevice& device, std::span<const std::uint8_t> p) {
    if (p.size() < 4) return std::nullopt;
    const int address = Word(p, 0);
    const auto length = static_cast<std::size_t>(Word(p, 2));
    const auto blocks = p.subspan(4);
    // With L = 4 each device takes 5 bytes, so 10 bytes hold two blocks. Any remainder drops the
    // packet for every device, and a zero length is dropped too.
    if (length == 0 || blocks.size() % (length + 1) != 0) return std::nullopt;
    for (std::size_t at = 0; at < blocks.size(); at += length + 1)
        if (blocks[at] == device.id()) return Write(device, address, blocks.subspan(at + 1, length), false);
    return std::nullopt;
}

// Bulk read (0x92): (ID, address, length) per device; bulk write (0x93): (ID, address, length, data).
std::optional<DeviceAnswer> Bulk(SimDevice& device, std::span<const std::uint8_t> p, bool write) {
    std::size_t at = 0;
    int index = 0;
    while (at + 5 <= p.size()) {
        const int address = Word(p, at + 1);
        const auto length = static_cast<std::size_t>(Word(p, at + 3));
        // Read entries are 5 bytes long, write entries 5 plus their data. A write entry with 4
        // data bytes at offset 0 puts the next one at offset 9.
        const std::size_t next = at + 5 + (write ? length : 0);
        // Data that would run past the packet ends the walk without an answer. A device stops at
        // its own entry, so one listed earlier has already acted and does not notice the cut.
        if (next > p.size()) return std::nullopt;
        if (p[at] == device.id()) {
            DeviceAnswer a = write ? Write(device, address, p.subspan(at + 5, length), false)
                                   : Read(device, address, static_cast<int>(length));
            a.order = index;
            return a;
        }
        at = next;
        ++index;
    }
    return std::nullopt;
}

// Fast sync read (0x8A) and fast bulk read (0x9A), laid out as the plain ones: the device's part of the one
// reply, always as long as it was asked for (zeros with a refusal).
std::optional<DeviceAnswer> FastRead(SimDevice& device, std::uint8_t instruction, std::span<const std::uint8_t> p) {
    // The reply is one packet shared by all listed devices, so each device needs the whole list to
    // work out the common length field, not just its own entry.
    std::vector<protocol::FastPart> parts;
    if (instruction == p2::instr::kFastSyncRead) {
        if (p.size() < 5) return std::nullopt;
        for (std::size_t i = 4; i < p.size(); ++i) parts.push_back({p[i], static_cast<std::size_t>(Word(p, 2))});
    } else {
        const auto slots = protocol::ParseBulkRead(protocol::ProtocolVersion::V2, p);
        if (!slots) return std::nullopt;
        for (const protocol::GroupSlot& s : *slots) parts.push_back({s.id, s.length});
    }
    const auto length = protocol::FastReplyLengthField(parts);
    const auto mine = std::ranges::find_if(parts, [&](const protocol::FastPart& f) { return f.id == device.id(); });
    // No answer when no length field can be formed for the list, or when the device is not in it.
    if (!length || mine == parts.end()) return std::nullopt;
    std::optional<DeviceAnswer> a = instruction == p2::instr::kFastSyncRead
                                        ? SyncRead(device, p)
                                        : Bulk(device, p, false);
    if (!a) return a;
    // A refusal has no data, so it is filled with zeros to the requested size. Otherwise the
    // length field, computed from the request, would not match the bytes sent.
    a->data.resize(mine->length, 0);
    a->fastLength = *length;
    a->fastFirst = mine == parts.begin();
    return a;
}

}  // namespace

// Runs in two stages: the first switch settles group instructions sent as broadcasts, the second
// handles everything addressed to this device or broadcast to all. The alert bit is left to
// AnswerProtocol2, so the many returns here need not care about it.
static std::optional<DeviceAnswer> AnswerWithoutAlert(SimDevice& device, const protocol::Packet& packet) {
    const bool broadcast = packet.id == protocol::kBroadcastId;
    const std::uint8_t instruction = packet.instruction;
    if (instruction == p2::kStatusInstruction) return std::nullopt;  // another device's reply
    const std::span<const std::uint8_t> p = packet.params;
    const int level = device.statusReturnLevel();

    // The multi-device instructions are broadcasts that name their devices inside.
    switch (instruction) {
    case p2::instr::kSyncRead:
    case protocol::instr::kBulkRead: {
        // Sent to a single ID, a group instruction leaves this switch and ends in the default case
        // of the next one, as an instruction error from the device addressed.
        if (!broadcast) break;
        // Only the models that have the group reads answer them; the others ignore the packet.
        if (!DeviceOf(device.generation(), device.model()).groupReads) return std::nullopt;
        auto a = instruction == p2::instr::kSyncRead ? SyncRead(device, p) : Bulk(device, p, false);
        if (a) a->reply = level >= 1;
        return a;
    }
    case p2::instr::kFastSyncRead:
    case p2::instr::kFastBulkRead: {
        if (!broadcast) break;
        // Support depends on the firmware as well as the model, so two devices of the same model
        // can differ here.
        if (!DeviceOf(device.generation(), device.model()).fastGroupReads(device.firmware())) return std::nullopt;
        auto a = FastRead(device, instruction, p);
        if (a) a->reply = level >= 1;
        return a;
    }
    case protocol::instr::kSyncWrite:
    case p2::instr::kBulkWrite: {
        if (!broadcast) break;
        auto a = instruction == protocol::instr::kSyncWrite ? SyncWrite(device, p) : Bulk(device, p, true);
        // The answer is kept although nothing is sent, because it still carries the identity
        // change that the bus has to apply.
        if (a) a->reply = false;
        return a;
    }
    default:
        break;
    }
    if (!broadcast && packet.id != device.id()) return std::nullopt;

    DeviceAnswer a;
    switch (instruction) {
    case protocol::instr::kPing:
        // The model number goes out low byte first: 1060 (0x0424) is sent as 0x24, 0x04, followed
        // by the firmware byte.
        a.data = {static_cast<std::uint8_t>(device.model() & 0xFF), static_cast<std::uint8_t>(device.model() >> 8),
                  device.firmware()};
        // Using the ID as rank makes the bus send broadcast ping replies in ascending ID order.
        a.order = device.id();
        break;
    case protocol::instr::kRead:
        a = p.size() != 4 ? Refuse(p2::err::kDataLength) : Read(device, Word(p, 0), Word(p, 2));
        break;
    case protocol::instr::kWrite:
    case protocol::instr::kRegWrite:
        // Two address bytes and at least one data byte are required, which also keeps Word()
        // within the parameters.
        a = p.size() < 3 ? Refuse(p2::err::kDataLength)
                         : Write(device, Word(p, 0), p.subspan(2), instruction == protocol::instr::kRegWrite);
        break;
    case protocol::instr::kAction:
        if (device.runRegisteredWrite()) a.after = DeviceAnswer::After::AdoptIdentity;
        break;
    case protocol::instr::kFactoryReset: {
        if (p.size() != 1) {
            a = Refuse(p2::err::kDataLength);
            break;
        }
        if (p[0] == p2::reset::kAll) device.factoryReset(ResetScope::All);
        else if (p[0] == p2::reset::kAllButId) device.factoryReset(ResetScope::KeepId);
        else if (p[0] == p2::reset::kAllButIdAndBaud) device.factoryReset(ResetScope::KeepIdAndBaud);
        else {
            // An unknown reset option leaves before the after-effect is set, so nothing is reset
            // and no identity is adopted.
            a = Refuse(p2::err::kDataRange);
            break;
        }
        a.after = DeviceAnswer::After::AdoptIdentity;
        break;
    }
    case p2::instr::kReboot:
        if (p.empty()) a.after = DeviceAnswer::After::Restart;
        else a = Refuse(p2::err::kDataLength);
        break;
    case protocol::instr::kSystemWrite:
        if (std::equal(p.begin(), p.end(), protocol::kSystemWriteBlock.begin(), protocol::kSystemWriteBlock.end()))
            a.after = DeviceAnswer::After::Restart;
        else
            a = Refuse(p2::err::kDataRange);
        break;
    default:
        a = Refuse(p2::err::kInstruction);
        break;
    }

    const bool isPing = instruction == protocol::instr::kPing;
    const bool isRead = instruction == protocol::instr::kRead;
    // Among the broadcasts that get this far only a ping is answered, whatever the status return
    // level; the others are carried out without a reply.
    if (broadcast) a.reply = isPing;
    else a.reply = isPing || level >= 2 || (level == 1 && isRead);
    return a;
}

// While a hardware error stands, every status packet carries the alert bit.
std::optional<DeviceAnswer> AnswerProtocol2(SimDevice& device, const protocol::Packet& packet) {
    auto a = AnswerWithoutAlert(device, packet);
    // The alert is read after the packet has been carried out. It is combined with the error
    // number, so a Data Range refusal (4) under an alert goes out as 0x84.
    if (a && device.hardwareAlert()) a->error |= p2::err::kAlert;
    return a;
}

}  // namespace korven::vbus
