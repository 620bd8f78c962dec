#pragma once
// Shared vocabulary of the two bus protocols: the version, the instruction numbers and the packet that the
// parser hands out for either direction.

#include "buslib/include/varnel/varnel.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace korven::protocol {

enum class ProtocolVersion : std::uint8_t { V1 = 1, V2 = 2 };

inline constexpr std::uint8_t kBroadcastId = 0xFE;

// Instruction numbers common to both protocols (protocol 2.0 adds a few of its own, see Protocol2.h).
namespace instr {
inline constexpr std::uint8_t kPing = VARNEL_INST_PING;
inline constexpr std::uint8_t kRead = VARNEL_INST_READ;
inline constexpr std::uint8_t kWrite = VARNEL_INST_WRITE;
inline constexpr std::uint8_t kRegWrite = VARNEL_INST_REG_WRITE;
inline constexpr std::uint8_t kAction = VARNEL_INST_ACTION;
inline constexpr std::uint8_t kFactoryReset = VARNEL_INST_FACTORY_RESET;
inline constexpr std::uint8_t kSystemWrite = VARNEL_INST_SYSTEM_WRITE;
inline constexpr std::uint8_t kSyncWrite = VARNEL_INST_SYNC_WRITE;
inline constexpr std::uint8_t kBulkRead = VARNEL_INST_BULK_READ;
}  // namespace instr

// Parameter block of the system write.
inline constexpr std::array<std::uint8_t, VARNEL_SYSTEM_WRITE_BLOCK_SIZE> kSystemWriteBlock = VARNEL_SYSTEM_WRITE_BLOCK;

// One packet as framed on the wire, either direction.
//
// Protocol 1.0 uses the same frame for instructions and status replies: `instruction` holds the byte after
// the length field, which is the instruction in a host packet and the error byte in a status packet.
// Protocol 2.0 status packets carry instruction 0x55 and the error byte as their first parameter.
struct Packet {
    ProtocolVersion version = ProtocolVersion::V1;
    std::uint8_t id = 0;
    std::uint8_t instruction = 0;
    std::vector<std::uint8_t> params;  // protocol 2.0: with the byte stuffing removed
    std::vector<std::uint8_t> raw;     // the packet exactly as received, from its first header byte

    // Status-packet view: protocol 1.0 treats every packet as a status packet; protocol 2.0 only those with
    // instruction 0x55 that hold an error byte.
    bool isStatus() const;
    std::uint8_t error() const;                  // 0 when the packet is no status packet
    std::span<const std::uint8_t> data() const;  // the parameters after the error byte
};

}  // namespace korven::protocol
