// The reply of the fast group reads: one packet with every device's part, each part closed by the running
// CRC of the packet so far. Requests are laid out as the plain reads'; the CRCs below are the project's
// CRC-16 of the bytes before them.

#include "buslib/protocol/FastReply.h"
#include "tests/support/HexBytes.h"
#include "buslib/protocol/GroupPackets.h"
#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace korven::protocol;
using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& text) { return korven::testsupport::HexBytes(text); }

Bytes WithCrc(Bytes b) {
    const std::uint16_t crc = p2::Crc16(b);
    b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return b;
}

// `b` with bits `mask` of byte `at` flipped.
Bytes Flip(const Bytes& b, std::size_t at, std::uint8_t mask = 1) {
    Bytes out = b;
    out.at(at) = static_cast<std::uint8_t>(out.at(at) ^ mask);
    return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Present Position (132, 4 bytes) of IDs 1 and 3: 166 and 2079.
const FastPart kParts[] = {{1, 4}, {3, 4}};

// The reply as the two devices put it on the line, part by part; `damage` flips a bit of the first part's
// last byte before the second device hears it.
Bytes Reply(bool damage = false) {
    Bytes first = EncodeFastPart({}, FastReplyLengthField(kParts), 0x00, 1, Hex("A6 00 00 00"));
    if (damage) first = Flip(first, first.size() - 1);
    const Bytes second = EncodeFastPart(first, std::nullopt, 0x00, 3, Hex("1F 08 00 00"));
    return Cat(first, second);
}

TEST(FastReply, RequestsAndReplyOnTheWire) {
    const std::uint8_t ids[] = {1, 3};
    EXPECT_EQ(p2::EncodeInstruction(kBroadcastId, p2::instr::kFastSyncRead, SyncReadParams(132, 4, ids)),
              WithCrc(Hex("FF FF FD 00 FE 09 00 8A 84 00 04 00 01 03")));
    const GroupSlot slots[] = {{1, 132, 4}, {3, 146, 1}};
    EXPECT_EQ(p2::EncodeInstruction(kBroadcastId, p2::instr::kFastBulkRead, BulkReadParams(ProtocolVersion::V2, slots)),
              WithCrc(Hex("FF FF FD 00 FE 0D 00 9A 01 84 00 04 00 03 92 00 01 00")));

    // Length 0x11: the status instruction and two parts of 4 + 4 bytes.
    const Bytes first = WithCrc(Hex("FF FF FD 00 FE 11 00 55 00 01 A6 00 00 00"));
    const Bytes whole = WithCrc(Cat(first, Hex("00 03 1F 08 00 00")));
    EXPECT_EQ(Reply(), whole);
    EXPECT_EQ(FastReplySize(kParts), whole.size());
    // The last part's CRC is the packet's: an ordinary status packet to the broadcast ID.
    PacketParser parser(ProtocolVersion::V2);
    parser.feed(whole);
    const auto packet = parser.next();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->fault, ParseFault::None);
    EXPECT_EQ(packet->packet.id, kBroadcastId);
}

TEST(FastReply, EachPartIsCheckedOnItsOwn) {
    const Bytes whole = Reply();
    const std::size_t partOne = kFastReplyHeaderSize + 8;  // header and the first part
    using S = FastPartState;
    struct Case {
        const char* what;
        Bytes bytes;
        bool header;
        bool finished;
        S first, second;
    } const cases[] = {
        {"whole", whole, true, true, S::Taken, S::Taken},
        {"noise before it", Cat(Hex("00 FF 12 FF FF FD"), whole), true, true, S::Taken, S::Taken},
        {"the first part's CRC sent damaged", Reply(true), true, true, S::Checksum, S::Taken},
        {"the second device's data damaged", Flip(whole, partOne + 3), true, true,
         S::Taken, S::Checksum},
        {"cut in the second part", Bytes(whole.begin(), whole.end() - 3), true, false, S::Taken, S::Truncated},
        {"only the first part", Bytes(whole.begin(), whole.begin() + partOne), true, false, S::Taken, S::Missing},
        {"no header", Bytes(whole.begin() + kFastReplyHeaderSize, whole.end()), false, false, S::Missing, S::Missing},
        {"a header for other parts", Flip(whole, 5, 0x10), false, false, S::Missing,
         S::Missing},
        {"nothing", {}, false, false, S::Missing, S::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FastReplyScan scan = ScanFastReply(c.bytes, kParts);
        EXPECT_EQ(scan.header, c.header);
        EXPECT_EQ(scan.finished, c.finished);
        ASSERT_EQ(scan.parts.size(), 2u);
        EXPECT_EQ(scan.parts[0].state, c.first);
        EXPECT_EQ(scan.parts[1].state, c.second);
        if (c.second == S::Taken) {
            EXPECT_EQ(c.bytes.at(scan.parts[1].dataAt), 0x1F);
        }
    }
}

TEST(FastReply, PartsAfterASilentDeviceStillCheck) {
    // Three devices listed, the middle one silent: the third continues the CRC over what it heard.
    const FastPart parts[] = {{1, 2}, {2, 2}, {3, 2}};
    const Bytes first = EncodeFastPart({}, FastReplyLengthField(parts), 0x80, 1, Hex("FF FF"));
    const Bytes third = EncodeFastPart(first, std::nullopt, 0x00, 3, Hex("FD 00"));
    const FastReplyScan scan = ScanFastReply(Cat(first, third), parts);
    EXPECT_TRUE(scan.finished);  // the last device's part has come
    EXPECT_EQ(scan.parts[0].state, FastPartState::Taken);
    EXPECT_EQ(scan.parts[0].error, 0x80);  // the alert bit comes with the data
    EXPECT_EQ(scan.parts[1].state, FastPartState::Missing);
    EXPECT_EQ(scan.parts[2].state, FastPartState::Taken);
    EXPECT_FALSE(FastReplyLengthField({}));
    const FastPart huge[] = {{1, 40000}, {2, 40000}};
    EXPECT_FALSE(FastReplyLengthField(huge));
}

}  // namespace
