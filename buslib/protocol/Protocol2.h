#pragma once
// Protocol 2.0 framing: 0xFF 0xFF 0xFD 0x00, ID, LENGTH (16-bit little-endian, = stuffed instruction and
// parameters + 2), INSTRUCTION, parameters, CRC (16-bit little-endian).
//
// Byte stuffing: wherever 0xFF 0xFF 0xFD occurs in the instruction-and-parameter region, a 0xFD is inserted
// after it, so that the header can never appear inside a packet. The CRC is CRC-16 with polynomial 0x8005,
// initial value 0, no reflection and no final XOR, computed over the whole stuffed packet up to the CRC.

#include "Protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven::protocol::p2 {

inline constexpr std::uint8_t kHeader[4] = {0xFF, 0xFF, 0xFD, 0x00};
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kPrefixSize = 7;   // header, ID, length (2)
inline constexpr std::size_t kCrcSize = 2;
inline constexpr std::size_t kMaxLengthField = 0xFFFF;
inline constexpr std::size_t kMaxPacketSize = kPrefixSize + kMaxLengthField;  // 65542
inline constexpr std::uint8_t kMaxId = 0xFC;    // 252; 0xFD and 0xFF are never IDs, 0xFE is broadcast

inline constexpr std::uint8_t kStatusInstruction = 0x55;

// Instructions of protocol 2.0 beyond those in Protocol.h.
namespace instr {
inline constexpr std::uint8_t kReboot = 0x08;
inline constexpr std::uint8_t kSyncRead = 0x82;
inline constexpr std::uint8_t kFastSyncRead = 0x8A;
inline constexpr std::uint8_t kFastBulkRead = 0x9A;
inline constexpr std::uint8_t kBulkWrite = 0x93;
}  // namespace instr

// Factory-reset parameter: what the reset leaves untouched.
namespace reset {
inline constexpr std::uint8_t kAll = 0xFF;
inline constexpr std::uint8_t kAllButId = 0x01;
inline constexpr std::uint8_t kAllButIdAndBaud = 0x02;
}  // namespace reset

// Error byte of a status packet: bit 7 is the hardware alert, bits 0-6 an error number.
namespace err {
inline constexpr std::uint8_t kAlert = 0x80;
inline constexpr std::uint8_t kNumberMask = 0x7F;
inline constexpr std::uint8_t kResultFail = 1;
inline constexpr std::uint8_t kInstruction = 2;
inline constexpr std::uint8_t kCrc = 3;
inline constexpr std::uint8_t kDataRange = 4;
inline constexpr std::uint8_t kDataLength = 5;
inline constexpr std::uint8_t kDataLimit = 6;
inline constexpr std::uint8_t kAccess = 7;
}  // namespace err

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// Inserts the stuffing bytes into an instruction-and-parameter region.
std::vector<std::uint8_t> Stuff(std::span<const std::uint8_t> region);
// Removes them again; nothing when a 0xFF 0xFF 0xFD is not followed by its stuffing 0xFD.
std::optional<std::vector<std::uint8_t>> Unstuff(std::span<const std::uint8_t> region);
// Number of stuffing bytes Stuff() would insert.
std::size_t StuffingCount(std::span<const std::uint8_t> region);

// A complete packet. Throws std::length_error when the stuffed packet would not fit the length field.
std::vector<std::uint8_t> EncodeInstruction(std::uint8_t id, std::uint8_t instruction,
                                            std::span<const std::uint8_t> params);
std::vector<std::uint8_t> EncodeStatus(std::uint8_t id, std::uint8_t error, std::span<const std::uint8_t> data);

// Size of a packet with n parameters, without stuffing (status: n = 1 + data bytes).
constexpr std::size_t PacketSize(std::size_t params) { return kPrefixSize + 1 + params + kCrcSize; }

}  // namespace korven::protocol::p2
