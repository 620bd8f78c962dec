/*
 * For 2.0 packets error() and data() lean on isStatus(), whose check for a non-empty list keeps
 * front() and subspan(1) inside params; the returned span borrows from that vector.
 */
#include "Protocol.h"
#include "Protocol2.h"

namespace korven::protocol {

bool Packet::isStatus() const {
    if (version == ProtocolVersion::V1) return true;
    return instruction == p2::kStatusInstruction && !params.empty();
}

std::uint8_t Packet::error() const {
    if (version == ProtocolVersion::V1) return instruction;
    return isStatus() ? params.front() : std::uint8_t{0};
}

std::span<const std::uint8_t> Packet::data() const {
    if (version == ProtocolVersion::V1) return params;
    if (!isStatus()) return {};
    return std::span<const std::uint8_t>(params).subspan(1);
}

}  // namespace korven::protocol
