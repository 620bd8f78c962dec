#pragma once
// One packet of either protocol taken apart: who it is for or from, what it asks or answers, and its
// parameters with the protocol 2.0 stuffing removed.

#include <cstdint>
#include <vector>

namespace korven::trace {

// Protocol 1.0 frames instructions and status packets alike; only the direction tells them apart.
// Protocol 2.0 status packets carry instruction 0x55.
enum class Role : std::uint8_t { Instruction, Status };

inline constexpr std::uint8_t kBroadcastId = 0xFE;

struct DecodedPacket {
    int protocol = 1;                 // 1 or 2
    Role role = Role::Instruction;
    bool checksumOk = true;           // checksum (1.0) or CRC (2.0) matches
    std::uint8_t id = 0;
    std::uint8_t instruction = 0;     // the instruction; a status packet's is 0 (1.0) or 0x55 (2.0)
    std::uint8_t error = 0;           // status packets: the error byte
    std::vector<std::uint8_t> params; // instructions: the parameters; status packets: the data
};

}  // namespace korven::trace
