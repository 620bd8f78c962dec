#pragma once
// Small helpers over a bound bus library: 4-byte block access and decoders of image bytes.

#include "BusLibrary.h"

#include <cstdint>

namespace korven {

// 4-byte little-endian block read/write; 0 without a call when the entry is not bound.
std::int32_t ReadBlock4(const BusEntries& e, VarnelHandle h, std::uint8_t id, std::uint16_t address,
                        std::uint32_t& value, std::uint16_t& status);
std::int32_t WriteBlock4(const BusEntries& e, VarnelHandle h, std::uint8_t id, std::uint16_t address,
                         std::uint32_t value, std::uint16_t& status);

// Decoders of little-endian image bytes.
std::uint16_t LoadUInt16(const std::uint8_t* p);
std::int16_t LoadInt16(const std::uint8_t* p);
std::int32_t LoadInt32(const std::uint8_t* p);
std::int32_t DecodeSignMagnitude11(const std::uint8_t* p);

}  // namespace korven
