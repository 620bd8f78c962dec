/*
 * Carries 32-bit values through the library's byte-block entries and decodes image bytes. Values
 * are assembled by shifts, so neither the host's byte order nor the alignment of the pointer
 * matters.
 */
#include "BusAccess.h"

namespace korven {

std::int32_t ReadBlock4(const BusEntries& e, VarnelHandle h, std::uint8_t id, std::uint16_t address,
                        std::uint32_t& value, std::uint16_t& status) {
    // Value and status keep what the caller had in them here.
    if (e.ReadBlockData == nullptr) return 0;
    std::uint8_t b[4] = {};
    const std::int32_t ok = e.ReadBlockData(h, id, address, b, 4, &status);
    // Runs after a failed read too, so the value is overwritten either way and the result has to
    // be checked. Bytes 78 56 34 12 give 0x12345678.
    value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return ok;
}

std::int32_t WriteBlock4(const BusEntries& e, VarnelHandle h, std::uint8_t id, std::uint16_t address,
                         std::uint32_t value, std::uint16_t& status) {
    if (e.WriteBlockData == nullptr) return 0;
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return e.WriteBlockData(h, id, address, b, 4, &status);
}

std::uint16_t LoadUInt16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::int16_t LoadInt16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadUInt16(p)); }

std::int32_t LoadInt32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// Bit 10 is the sign, bits 0 to 9 the magnitude, and higher bits are ignored: bytes 05 04 form
// 0x0405 and give -5.
std::int32_t DecodeSignMagnitude11(const std::uint8_t* p) {
    const std::uint16_t w = LoadUInt16(p);
    const std::int32_t mag = w & 0x3FF;
    return (w & 0x400) != 0 ? -mag : mag;
}

}  // namespace korven
