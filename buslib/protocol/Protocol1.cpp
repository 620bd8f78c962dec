/*
 * Builds protocol 1.0 frames through a single routine, since a status packet differs only in
 * carrying the error byte where the instruction would stand.
 */
#include "Protocol1.h"

#include <stdexcept>

namespace korven::protocol::p1 {

std::uint8_t Checksum(std::span<const std::uint8_t> idToLastParam) {
    unsigned sum = 0;
    for (std::uint8_t b : idToLastParam) sum += b;
    // ID 1, length 2 and instruction 1 sum to 4, which inverts to 0xFB.
    return static_cast<std::uint8_t>(~sum & 0xFFu);
}

std::vector<std::uint8_t> EncodeInstruction(std::uint8_t id, std::uint8_t instruction,
                                            std::span<const std::uint8_t> params) {
    // With 253 parameters the length byte is exactly 255; one more would wrap in the cast below.
    if (params.size() > kMaxParams) throw std::length_error("protocol 1.0 packet: too many parameters");
    std::vector<std::uint8_t> packet;
    packet.reserve(PacketSize(params.size()));
    packet.push_back(0xFF);
    packet.push_back(0xFF);
    packet.push_back(id);
    packet.push_back(static_cast<std::uint8_t>(params.size() + 2));
    packet.push_back(instruction);
    packet.insert(packet.end(), params.begin(), params.end());
    packet.push_back(Checksum(std::span<const std::uint8_t>(packet).subspan(kHeaderSize)));
    return packet;
}

std::vector<std::uint8_t> EncodeStatus(std::uint8_t id, std::uint8_t error, std::span<const std::uint8_t> data) {
    return EncodeInstruction(id, error, data);
}

}  // namespace korven::protocol::p1
