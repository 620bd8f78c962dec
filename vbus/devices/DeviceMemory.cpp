/*
 * Holds a device's registers as a flat byte array in which the address is also the row index of
 * the control table. The check methods report whether an access is allowed, while the accessors
 * only enforce the table's bounds. Multi-byte values are built from the byte accessors, low byte
 * first.
 */
#include "DeviceMemory.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace korven::vbus {

// All registers start at zero. Only a pointer to the table is kept, so the table must outlive this
// object.
DeviceMemory::DeviceMemory(const TControlTable& table)
    : table_(&table), bytes_(static_cast<std::size_t>(table.size()), 0) {}

Access DeviceMemory::checkRead(int address, int length) const {
    return inside(address, length) ? Access::Ok : Access::OutOfTable;
}

Access DeviceMemory::checkWrite(int address, int length) const {
    // Comes first because storage() indexes the rows without a bounds check. After it, a single
    // read-only row refuses the whole range.
    if (!inside(address, length)) return Access::OutOfTable;
    for (int a = address; a < address + length; ++a)
        if (storage(a) == dsROM) return Access::ReadOnly;
    return Access::Ok;
}

// The span views the live registers, so later writes show through it. An empty result can mean a
// bad range or a length of zero.
std::span<const std::uint8_t> DeviceMemory::bytes(int address, int length) const {
    if (!inside(address, length)) return {};
    return std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(address),
                                                         static_cast<std::size_t>(length));
}

// Writes all of the data or none, and ignores read-only rows; callers that must respect them ask
// checkWrite first.
void DeviceMemory::write(int address, std::span<const std::uint8_t> data) {
    if (!inside(address, static_cast<int>(data.size()))) return;
    std::copy(data.begin(), data.end(), bytes_.begin() + address);
}

std::uint8_t DeviceMemory::u8(int a) const { return inside(a, 1) ? bytes_[static_cast<std::size_t>(a)] : 0; }

std::uint16_t DeviceMemory::u16(int a) const {
    // Tests the full width up front, so a value straddling the table's end reads as 0 rather than
    // as half a value.
    if (!inside(a, 2)) return 0;
    return static_cast<std::uint16_t>(u8(a) | (u8(a + 1) << 8));
}

std::int16_t DeviceMemory::s16(int a) const { return static_cast<std::int16_t>(u16(a)); }

std::uint32_t DeviceMemory::u32(int a) const {
    if (!inside(a, 4)) return 0;
    return static_cast<std::uint32_t>(u16(a)) | (static_cast<std::uint32_t>(u16(a + 2)) << 16);
}

std::int32_t DeviceMemory::s32(int a) const { return static_cast<std::int32_t>(u32(a)); }

float DeviceMemory::f32(int a) const { return std::bit_cast<float>(u32(a)); }

void DeviceMemory::setU8(int a, std::uint8_t v) {
    if (inside(a, 1)) bytes_[static_cast<std::size_t>(a)] = v;
}

void DeviceMemory::setU16(int a, std::uint16_t v) {
    if (!inside(a, 2)) return;
    setU8(a, static_cast<std::uint8_t>(v & 0xFF));
    setU8(a + 1, static_cast<std::uint8_t>(v >> 8));
}

void DeviceMemory::setU32(int a, std::uint32_t v) {
    // Without this check a write across the end would still store its low half.
    if (!inside(a, 4)) return;
    setU16(a, static_cast<std::uint16_t>(v & 0xFFFF));
    setU16(a + 2, static_cast<std::uint16_t>(v >> 16));
}

void DeviceMemory::setF32(int a, float v) { setU32(a, std::bit_cast<std::uint32_t>(v)); }

std::optional<int> DeviceMemory::find(std::string_view caption) const {
    for (int a = 0; a < size(); ++a)
        if (table_->Rows[static_cast<std::size_t>(a)].Caption == caption) return a;
    return std::nullopt;
}

// Magnitudes are capped at 1023 so they cannot spill into the sign bit: -5 becomes 1029 and -2000
// becomes 2047.
std::uint16_t EncodeSignMagnitude11(int value) {
    const int magnitude = std::min(std::abs(value), 1023);
    return static_cast<std::uint16_t>(value < 0 ? magnitude | 1024 : magnitude);
}

// Bits above 10 are ignored; 1029 gives -5, and 1024, a negative zero, gives 0.
int DecodeSignMagnitude11(std::uint16_t word) {
    const int magnitude = word & 1023;
    return (word & 1024) != 0 ? -magnitude : magnitude;
}

}  // namespace korven::vbus
