/*
 * Builds protocol 2.0 packets and supplies the CRC and unstuffing needed to read them back.
 * Encoding runs in a fixed order: the instruction and parameters are stuffed, the length is taken
 * from the stuffed result, and the CRC is computed last over everything before it. Reading has to
 * undo this in reverse, checking the CRC on the stuffed bytes before Unstuff() removes any.
 */
#include "Protocol2.h"

#include <array>
#include <stdexcept>

namespace korven::protocol::p2 {

namespace {

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        // Bits shifted above bit 15 are left in place, since only bit 15 is tested and the mask
        // below removes them. For i = 1, seven plain shifts give 0x8000 and the eighth step yields
        // 0x8005.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x8005u) : (crc << 1);
        table[i] = static_cast<std::uint16_t>(crc & 0xFFFFu);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// True when out[n-3 .. n-1] is 0xFF 0xFF 0xFD.
bool EndsWithHeaderPattern(const std::vector<std::uint8_t>& out) {
    const std::size_t n = out.size();
    return n >= 3 && out[n - 3] == 0xFF && out[n - 2] == 0xFF && out[n - 1] == 0xFD;
}

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t b : bytes) {
        // The top CRC byte combined with the input byte picks the effect of eight single-bit steps
        // at once. Passing an earlier result as crc continues the calculation over a further
        // block.
        const auto index = static_cast<std::size_t>(((crc >> 8) ^ b) & 0xFFu);
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[index]);
    }
    return crc;
}

std::size_t StuffingCount(std::span<const std::uint8_t> region) {
    std::size_t count = 0;
    for (std::size_t i = 2; i < region.size(); ++i)
        if (region[i - 2] == 0xFF && region[i - 1] == 0xFF && region[i] == 0xFD) ++count;
    return count;
}

std::vector<std::uint8_t> Stuff(std::span<const std::uint8_t> region) {
    std::vector<std::uint8_t> out;
    out.reserve(region.size() + StuffingCount(region));
    for (std::size_t i = 0; i < region.size(); ++i) {
        out.push_back(region[i]);
        // Matches against the input, not the output, so inserted bytes never count towards a
        // pattern. 0xFF 0xFF 0xFD 0x01 becomes 0xFF 0xFF 0xFD 0xFD 0x01.
        if (i >= 2 && region[i - 2] == 0xFF && region[i - 1] == 0xFF && region[i] == 0xFD) out.push_back(0xFD);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Unstuff(std::span<const std::uint8_t> region) {
    std::vector<std::uint8_t> out;
    out.reserve(region.size());
    std::size_t i = 0;
    while (i < region.size()) {
        out.push_back(region[i++]);
        if (EndsWithHeaderPattern(out)) {
            // A pattern at the very end of the region needs its stuffing byte too, so running out
            // of input here is also a failure.
            if (i >= region.size() || region[i] != 0xFD) return std::nullopt;
            ++i;  // the stuffing byte
            // A stuffed pattern must not take part in the next match: 0xFD is never 0xFF, so the window
            // restarts by itself.
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeInstruction(std::uint8_t id, std::uint8_t instruction,
                                            std::span<const std::uint8_t> params) {
    std::vector<std::uint8_t> region;
    region.reserve(params.size() + 1);
    // The instruction is stuffed together with the parameters because a pattern may begin with it.
    region.push_back(instruction);
    region.insert(region.end(), params.begin(), params.end());
    const std::vector<std::uint8_t> stuffed = Stuff(region);
    const std::size_t length = stuffed.size() + kCrcSize;
    // Checked after stuffing, as inserted bytes use up length as well: the stuffed region may hold
    // at most 65533 bytes.
    if (length > kMaxLengthField) throw std::length_error("protocol 2.0 packet: too many parameters");

    std::vector<std::uint8_t> packet;
    packet.reserve(kPrefixSize + length);
    packet.insert(packet.end(), std::begin(kHeader), std::end(kHeader));
    packet.push_back(id);
    packet.push_back(static_cast<std::uint8_t>(length & 0xFFu));
    packet.push_back(static_cast<std::uint8_t>(length >> 8));
    packet.insert(packet.end(), stuffed.begin(), stuffed.end());
    const std::uint16_t crc = Crc16(packet);
    packet.push_back(static_cast<std::uint8_t>(crc & 0xFFu));
    packet.push_back(static_cast<std::uint8_t>(crc >> 8));
    return packet;
}

std::vector<std::uint8_t> EncodeStatus(std::uint8_t id, std::uint8_t error, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> params;
    params.reserve(data.size() + 1);
    // The error byte travels as the first parameter, where Packet::error() looks for it, and so is
    // subject to stuffing.
    params.push_back(error);
    params.insert(params.end(), data.begin(), data.end());
    return EncodeInstruction(id, kStatusInstruction, params);
}

}  // namespace korven::protocol::p2
