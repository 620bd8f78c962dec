#pragma once
// Protocol 1.0 framing: 0xFF 0xFF, ID, LENGTH (= parameters + 2), INSTRUCTION or ERROR, parameters,
// CHECKSUM (= the inverted low byte of the sum of ID .. last parameter).

#include "Protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korven::protocol::p1 {

inline constexpr std::size_t kHeaderSize = 2;     // 0xFF 0xFF
inline constexpr std::size_t kOverhead = 6;       // header, ID, length, instruction/error, checksum
inline constexpr std::size_t kMaxParams = 253;    // the length byte counts parameters + 2
inline constexpr std::size_t kMaxPacketSize = kOverhead + kMaxParams;  // 259
inline constexpr std::uint8_t kMaxId = 0xFD;      // 0xFE is broadcast, 0xFF never an ID

// Error bits of a status packet.
namespace err {
inline constexpr std::uint8_t kInputVoltage = 0x01;
inline constexpr std::uint8_t kAngleLimit = 0x02;
inline constexpr std::uint8_t kOverheating = 0x04;
inline constexpr std::uint8_t kRange = 0x08;
inline constexpr std::uint8_t kChecksum = 0x10;
inline constexpr std::uint8_t kOverload = 0x20;
inline constexpr std::uint8_t kInstruction = 0x40;
// The bits by which a device refuses an instruction; the others are alarms that come with a result.
inline constexpr std::uint8_t kRefusedMask = kRange | kChecksum | kInstruction;  // 0x58
}  // namespace err

// Checksum over the bytes from the ID up to the last parameter.
std::uint8_t Checksum(std::span<const std::uint8_t> idToLastParam);

// A complete packet. Throws std::length_error for more than kMaxParams parameters.
std::vector<std::uint8_t> EncodeInstruction(std::uint8_t id, std::uint8_t instruction,
                                            std::span<const std::uint8_t> params);
std::vector<std::uint8_t> EncodeStatus(std::uint8_t id, std::uint8_t error, std::span<const std::uint8_t> data);

// Sizes of whole packets with n parameters (status: n data bytes).
constexpr std::size_t PacketSize(std::size_t params) { return kOverhead + params; }

}  // namespace korven::protocol::p1
