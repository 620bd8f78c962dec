#include "Protocol.h"
#include "Protocol2.h"

namespace korven::protocol {

bool Packet::IsStatus() const {
    if (version == ProtocolVersion::V1) return true;
    return instruction == p2::kStatusInstruction && !params.empty();
}

std::uint8_t Packet::Error() const {
    if (version == ProtocolVersion::V1) return instruction;
    return IsStatus() ? params.front() : std::uint8_t{0};
}

std::span<const std::uint8_t> Packet::Data() const {
    if (version == ProtocolVersion::V1) return params;
    if (!IsStatus()) return {};
    return std::span<const std::uint8_t>(params).subspan(1);
}

}  // namespace korven::protocol
