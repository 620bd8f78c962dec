#pragma once
// The memory image of a device and the factory defaults of its model.

#include <array>
#include <cstdint>
#include <cstring>

namespace korven {

// Byte i holds the last value read from (or written to) device address i.
struct TDXAXRXMemoryMap {
    static constexpr std::size_t kSize = 10241;
    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
    std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
    std::uint16_t word(std::size_t i) const {
        return static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    void clear() { bytes.fill(0); }

    // Fields of generations 1 and 2.
    std::uint16_t ModelNumber() const { return word(0); }
    std::uint8_t VersionOfFirmware() const { return bytes[2]; }
    std::uint8_t ID() const { return bytes[3]; }
    std::uint8_t Baudrate() const { return bytes[4]; }
    // Fields of generation 3.
    std::uint16_t PRO_ModelNumber() const { return word(0); }
    std::int32_t PRO_ModelInformation() const {
        std::int32_t v;
        std::memcpy(&v, &bytes[2], sizeof v);
        return v;
    }
    std::uint8_t PRO_VersionOfFirmware() const { return bytes[6]; }
    std::uint8_t PRO_ID() const { return bytes[7]; }
    std::uint8_t PRO_Baudrate() const { return bytes[8]; }
};

// Position range of the identified model (raw units) and the identity it takes after a factory reset.
struct TFactoryDefault {
    std::int32_t MaxPositionLimit = 1023;
    std::int32_t MinPositionLimit = 0;
    std::int32_t ID = 1;
    std::int32_t Baud = 57143;  // bits per second

    bool operator==(const TFactoryDefault&) const = default;
};

}  // namespace korven
