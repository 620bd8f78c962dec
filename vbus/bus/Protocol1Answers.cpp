// How a protocol-1.0 device answers (see DeviceAnswer.h).

#include "DeviceAnswer.h"
#include "WriteCheck.h"

#include "buslib/protocol/GroupPackets.h"
#include "buslib/protocol/Protocol1.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "buslib/protocol/Protocol.h"

#include <algorithm>
#include <span>

namespace korven::vbus {

namespace {

namespace p1 = protocol::p1;

// Only the error bit is set, so the answer keeps its defaults: it still counts as a reply with no
// data and no after-effect. AnswerProtocol1 later adds the standing alarms to the same byte.
DeviceAnswer Refuse(std::uint8_t bit) {
    DeviceAnswer a;
    a.error = bit;
    return a;
}

// Applies a checked write; the answer's error is the Range bit when refused.
DeviceAnswer Write(SimDevice& device, int address, std::span<const std::uint8_t> data, bool registered) {
    // The check comes before either path below, so a refused write neither changes a register nor
    // leaves a registered write behind.
    if (CheckWrite(device, address, data) != WriteRefusal::None) return Refuse(p1::err::kRange);
    DeviceAnswer a;
    if (registered) {
        device.registerWrite(address, data);
    } else {
        device.write(address, data);
        // The new ID or baud rate is taken up only after the status packet has left, so the client
        // still hears the answer from the identity it addressed. A registered write skips this,
        // because nothing changes until Action runs it.
        a.after = DeviceAnswer::After::AdoptIdentity;
    }
    return a;
}

// Instruction 0x83: start address, data length L, then (ID, L data bytes) per device.
std::optional<DeviceAnswer> SyncWrite(SimDevice& device, std::span<const std::uint8_t> p) {
    if (p.size() < 2) return std::nullopt;
    const int address = p[0];
    const std::size_t length = p[1];
    const std::span<const std::uint8_t> blocks = p.subspan(2);
    // Each block takes length + 1 bytes. With L = 2 and two devices there are 6 bytes, and 6 % 3 =
    // 0; a seventh byte makes every device ignore the whole packet.
    if (length == 0 || blocks.size() % (length + 1) != 0) return std::nullopt;
    for (std::size_t at = 0; at < blocks.size(); at += length + 1) {
        if (blocks[at] != device.id()) continue;
        DeviceAnswer a = Write(device, address, blocks.subspan(at + 1, length), false);
        // No status follows a sync write, not even for a refusal. The after-effect from Write()
        // stays set, and without a reply the bus applies it at once.
        a.reply = false;
        return a;
    }
    return std::nullopt;
}

// Instruction 0x92 (the MX series): 0x00, then (length, ID, address) per device; the devices answer in
// the order listed.
std::optional<DeviceAnswer> BulkRead(const SimDevice& device, std::span<const std::uint8_t> p) {
    if (!DeviceOf(device.generation(), device.model()).groupReads) return std::nullopt;
    const auto slots = protocol::ParseBulkRead(protocol::ProtocolVersion::V1, p);
    if (!slots) return std::nullopt;
    for (std::size_t i = 0; i < slots->size(); ++i) {
        const protocol::GroupSlot& s = (*slots)[i];
        if (s.id != device.id()) continue;
        DeviceAnswer a;
        if (s.length == 0 || device.memory().checkRead(s.address, s.length) != Access::Ok) {
            a = Refuse(p1::err::kRange);
        } else {
            const auto bytes = device.memory().bytes(s.address, s.length);
            a.data.assign(bytes.begin(), bytes.end());
        }
        // Alarms are added here because AnswerProtocol1 returns a bulk read's answer directly and
        // never reaches its own alarm step.
        a.error = static_cast<std::uint8_t>(a.error | device.alarms());
        // The place in the request becomes the rank by which the bus sorts the replies. An ID
        // listed twice answers only for its first entry.
        a.order = static_cast<int>(i);
        a.reply = device.statusReturnLevel() >= 1;
        return a;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DeviceAnswer> AnswerProtocol1(SimDevice& device, const protocol::Packet& packet) {
    const bool broadcast = packet.id == protocol::kBroadcastId;
    if (!broadcast && packet.id != device.id()) return std::nullopt;
    const std::span<const std::uint8_t> p = packet.params;
    const std::uint8_t instruction = packet.instruction;
    // Must be read before the switch: a write or factory reset below can change this register, and
    // the reply is decided by the old value.
    const int level = device.statusReturnLevel();  // as it stood when the packet arrived
    if (instruction == protocol::instr::kSyncWrite) return broadcast ? SyncWrite(device, p) : std::nullopt;
    if (instruction == protocol::instr::kBulkRead) return broadcast ? BulkRead(device, p) : std::nullopt;

    DeviceAnswer a;
    switch (instruction) {
    case protocol::instr::kPing:
        break;
    case protocol::instr::kRead: {
        if (p.size() != 2) {
            a = Refuse(p1::err::kInstruction);
            break;
        }
        // The length is tested against the largest parameter block first, then the table is asked
        // whether the range is readable.
        if (p[1] > p1::kMaxParams || device.memory().checkRead(p[0], p[1]) != Access::Ok) {
            a = Refuse(p1::err::kRange);
            break;
        }
        const auto bytes = device.memory().bytes(p[0], p[1]);
        a.data.assign(bytes.begin(), bytes.end());
        break;
    }
    case protocol::instr::kWrite:
    case protocol::instr::kRegWrite:
        // A write needs the address and at least one data byte; anything shorter is an instruction
        // error, not a range error.
        a = p.size() < 2 ? Refuse(p1::err::kInstruction)
                         : Write(device, p[0], p.subspan(1), instruction == protocol::instr::kRegWrite);
        break;
    case protocol::instr::kAction:
        // When runRegisteredWrite() returns false, the answer is still an ordinary status packet,
        // just without an identity change to adopt.
        if (device.runRegisteredWrite()) a.after = DeviceAnswer::After::AdoptIdentity;
        break;
    case protocol::instr::kFactoryReset:
        device.factoryReset(ResetScope::All);
        a.after = DeviceAnswer::After::AdoptIdentity;
        break;
    case protocol::instr::kSystemWrite:
        // The four-iterator form of std::equal also compares lengths, so a block that is cut short
        // or has extra bytes is refused and does not restart the device.
        if (!std::equal(p.begin(), p.end(), protocol::kSystemWriteBlock.begin(), protocol::kSystemWriteBlock.end()))
            a = Refuse(p1::err::kInstruction);
        else
            a.after = DeviceAnswer::After::Restart;
        break;
    default:
        a = Refuse(p1::err::kInstruction);
        break;
    }

    // Standing alarms (overheating, ...) ride on every status packet.
    a.error = static_cast<std::uint8_t>(a.error | device.alarms());
    const bool isRead = instruction == protocol::instr::kRead;
    // At level 1 a read is answered, while a write is carried out in silence. Refusals follow the
    // same rule, so an unknown instruction gets an error reply only at level 2 or above.
    a.reply = !broadcast && (instruction == protocol::instr::kPing || level >= 2 || (level == 1 && isRead));
    return a;
}

}  // namespace korven::vbus
