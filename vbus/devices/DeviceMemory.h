#pragma once
// The register memory of one simulated device: one byte per row of its model's control table, and the
// access rules the bus applies to it (reads and writes must stay inside the table; writes must not touch
// read-only rows). The device itself writes anywhere through the set* helpers.

#include "catalogue/ControlTables.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korven::vbus {

enum class Access { Ok, OutOfTable, ReadOnly };

class DeviceMemory {
public:
    explicit DeviceMemory(const TControlTable& table);

    int size() const { return static_cast<int>(bytes_.size()); }
    const TControlTable& table() const { return *table_; }
    TItemsDest storage(int address) const { return table_->Rows[static_cast<std::size_t>(address)].ItemsDest; }

    Access checkRead(int address, int length) const;
    Access checkWrite(int address, int length) const;

    std::span<const std::uint8_t> bytes(int address, int length) const;
    std::span<const std::uint8_t> all() const { return bytes_; }
    void write(int address, std::span<const std::uint8_t> data);

    // Little-endian values. Addresses outside the table read 0 and ignore writes, so a behaviour can never
    // run past a table that turned out shorter than expected.
    std::uint8_t u8(int a) const;
    std::uint16_t u16(int a) const;
    std::int16_t s16(int a) const;
    std::uint32_t u32(int a) const;
    std::int32_t s32(int a) const;
    float f32(int a) const;
    void setU8(int a, std::uint8_t v);
    void setU16(int a, std::uint16_t v);
    void setS16(int a, std::int16_t v) { setU16(a, static_cast<std::uint16_t>(v)); }
    void setU32(int a, std::uint32_t v);
    void setS32(int a, std::int32_t v) { setU32(a, static_cast<std::uint32_t>(v)); }
    void setF32(int a, float v);

    // Address of the first row with exactly this caption.
    std::optional<int> find(std::string_view caption) const;

private:
    bool inside(int a, int n) const { return a >= 0 && n >= 0 && a + n <= size(); }

    const TControlTable* table_;
    std::vector<std::uint8_t> bytes_;
};

// Sign-and-magnitude words of the protocol-1 servos: bits 0..9 magnitude, bit 10 set = negative.
std::uint16_t EncodeSignMagnitude11(int value);
int DecodeSignMagnitude11(std::uint16_t word);

}  // namespace korven::vbus
