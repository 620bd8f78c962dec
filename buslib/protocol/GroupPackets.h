#pragma once
// Parameter blocks of the group instructions, which address several devices in one broadcast packet:
//
//   Protocol 2.0  Sync Read   0x82  ADDR(2) LEN(2) ID...                    replies: one per ID, in order
//                 Sync Write  0x83  ADDR(2) LEN(2) (ID DATA[LEN])...         no reply
//                 Bulk Read   0x92  (ID ADDR(2) LEN(2))...                  replies: one per ID, in order
//                 Bulk Write  0x93  (ID ADDR(2) LEN(2) DATA[LEN])...        no reply
//   Protocol 1.0  Sync Write  0x83  ADDR LEN (ID DATA[LEN])...              no reply
//                 Bulk Read   0x92  0x00 (LEN ID ADDR)...                   replies: one per ID, in order
//
// Two-byte fields are little-endian. Each device of a group read sends an ordinary status packet when its
// turn comes: once the device listed before it has sent its reply, after its own return delay.

#include "Protocol.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven::protocol {

// One device of a bulk transaction and the bytes it reads or writes.
struct GroupSlot {
    std::uint8_t id = 0;
    std::uint16_t address = 0;
    std::uint16_t length = 0;
    bool operator==(const GroupSlot&) const = default;
};

// Protocol 2.0 Sync Read.
std::vector<std::uint8_t> SyncReadParams(std::uint16_t address, std::uint16_t length,
                                         std::span<const std::uint8_t> ids);
// Bulk Read of either protocol (Protocol 1.0 takes addresses and lengths of one byte).
std::vector<std::uint8_t> BulkReadParams(ProtocolVersion version, std::span<const GroupSlot> slots);
// Protocol 2.0 Bulk Write: `data` holds the slots' bytes one after another.
std::vector<std::uint8_t> BulkWriteParams(std::span<const GroupSlot> slots, std::span<const std::uint8_t> data);

// The slots a Bulk Read names; nothing when the block is malformed.
std::optional<std::vector<GroupSlot>> ParseBulkRead(ProtocolVersion version, std::span<const std::uint8_t> params);

}  // namespace korven::protocol
