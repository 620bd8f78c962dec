#pragma once
// Decodes the bytes of one packet (from its first header byte, as on the line) of either protocol, and
// names what it holds in words: the instruction, the ID, the address and length or data, the error bits,
// and for reads and writes of a known model the item's caption. Shared by the bus log window, the
// command-line trace and the listener.

#include "DecodedPacket.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korven::trace {

class CaptionBook;

// The protocol of a packet's header: 2 for FF FF FD 00, 1 for another FF FF, 0 for no header.
int ProtocolOfHeader(std::span<const std::uint8_t> raw);

// Nothing when the bytes are no whole packet (header, length field and size must agree). A wrong checksum
// still decodes, with checksumOk false. `role` decides protocol 1.0 packets; protocol 2.0 packets say it
// themselves.
std::optional<DecodedPacket> DecodePacket(std::span<const std::uint8_t> raw, Role role);

// An instruction code a controller sends (ping, read, write, ... bulk write): a protocol 1.0 packet whose
// fifth byte is none of these cannot be an instruction, so it is a status packet.
bool IsInstructionCode(std::uint8_t code);

// "ping", "read", "write", "reg write", "action", "factory reset", "reboot", "sync read", "sync write",
// "bulk read", "bulk write", "status", ... and "instruction 0x2A" for one without a name.
std::string InstructionName(const DecodedPacket& p);
// "broadcast" or the number.
std::string IdText(std::uint8_t id);
// The error bits of a status packet in words, comma-separated; empty for none.
std::string ErrorWords(int protocol, std::uint8_t error);

// What a packet says, e.g. "read 36 +2 (Present Position)", "write 30 = 512 (Goal Position)",
// "sync write 30 +2 to 3 IDs", "status -> 512", "status +74 bytes". `captions` may be null.
std::string Summary(const DecodedPacket& p, const CaptionBook* captions = nullptr);
// A request and its reply together, e.g. "read 36 +2 -> 512 (Present Position)"; without a reply the
// request's own summary.
std::string TransactionSummary(const DecodedPacket& request, const DecodedPacket* reply,
                               const CaptionBook* captions = nullptr);

// The address and length a read asks for, or the address and data length of a write; nothing for other
// instructions.
struct AccessRange {
    std::uint16_t address;
    std::uint16_t length;
};
std::optional<AccessRange> AccessOf(const DecodedPacket& p);

}  // namespace korven::trace
