#pragma once
// The reply of a Protocol 2.0 fast group read (Fast Sync Read 0x8A, Fast Bulk Read 0x9A; their requests
// are laid out as Sync Read and Bulk Read): one status packet to the broadcast ID that carries every
// listed device's part, in the order listed:
//
//   FF FF FD 00 FE LENL LENH 55 | ERR ID DATA[L1] CRC(2) | ERR ID DATA[L2] CRC(2) | ...
//
// The first device sends the header with the length field of the whole packet (1 + the sum of L + 4) and
// its own part; each further device appends its part when the one before it has ended, after its return
// delay. A part's CRC is the running CRC-16 of the packet's bytes as they were on the line, from the first
// header byte up to that part's data, so the last part's CRC is the CRC of the whole packet. The length
// is announced before the other devices' data is known: the reply carries no stuffing bytes.
//
// A device that stays silent leaves its part out; the parts after it still check, because each CRC runs
// over what was really on the line. Without the first device no header goes out and nothing can be taken.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korven::protocol {

// One listed device of a fast group read and the number of data bytes of its part.
struct FastPart {
    std::uint8_t id = 0;
    std::size_t length = 0;
};

// The header of the reply: the bytes before the first part.
inline constexpr std::size_t kFastReplyHeaderSize = 8;
// Bytes a part carries besides its data: error, ID and CRC.
inline constexpr std::size_t kFastPartOverhead = 4;

// The length field of the reply to `parts`; nothing when it does not fit 16 bits.
std::optional<std::uint16_t> FastReplyLengthField(std::span<const FastPart> parts);
// The whole reply's size on the wire.
std::size_t FastReplySize(std::span<const FastPart> parts);

// One device's part as it goes on the line after `before` (the reply's bytes it heard before its turn).
// The first listed device gives `header`, the length field of the whole reply, and sends the header first.
std::vector<std::uint8_t> EncodeFastPart(std::span<const std::uint8_t> before, std::optional<std::uint16_t> header,
                                         std::uint8_t error, std::uint8_t id, std::span<const std::uint8_t> data);

// What a look at the bytes received so far makes of each listed device.
enum class FastPartState : std::uint8_t {
    Missing,    // no part of the device (yet)
    Taken,      // its part arrived whole with a CRC that checks
    Checksum,   // its part arrived whole with a CRC that does not
    Truncated,  // its part began but is not complete
};

struct FastPartResult {
    FastPartState state = FastPartState::Missing;
    std::uint8_t error = 0;
    std::size_t dataAt = 0;  // Taken: where its data begins in the bytes scanned
};

struct FastReplyScan {
    bool header = false;     // the reply's header was found
    bool finished = false;   // nothing more can come: every part was seen, or the packet's length is reached
    std::vector<FastPartResult> parts;  // one per listed device
};

// Looks for the reply to `parts` in `bytes` (everything received since the request, in order). Bytes
// before the header are skipped; a header whose length field does not fit the request is not taken. A
// part is known by its ID byte (a listed device after the last one found); bytes that are no part are
// stepped over one at a time.
FastReplyScan ScanFastReply(std::span<const std::uint8_t> bytes, std::span<const FastPart> parts);

}  // namespace korven::protocol
