// The group instructions against published packets (sync read and write of Protocol 2.0, bulk read and
// sync write of Protocol 1.0) and, for bulk read and bulk write of Protocol 2.0, against the packets their
// layout gives byte for byte.

#include "buslib/protocol/GroupPackets.h"
#include "tests/support/HexBytes.h"
#include "buslib/protocol/PacketParser.h"
#include "buslib/protocol/Protocol1.h"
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

TEST(GroupCodec, RequestsAsPublished) {
    const std::uint8_t ids[] = {1, 2};
    // Protocol 2.0 sync read of Present Position (132, 4 bytes) from IDs 1 and 2.
    EXPECT_EQ(p2::EncodeInstruction(kBroadcastId, p2::instr::kSyncRead, SyncReadParams(132, 4, ids)),
              Hex("FF FF FD 00 FE 09 00 82 84 00 04 00 01 02 CE FA"));
    // Protocol 2.0 sync write of Goal Position (116, 4 bytes): 150 to ID 1, 170 to ID 2.
    const Bytes records = Hex("01 96 00 00 00 02 AA 00 00 00");
    Bytes p = {0x74, 0x00, 0x04, 0x00};
    p.insert(p.end(), records.begin(), records.end());
    EXPECT_EQ(p2::EncodeInstruction(kBroadcastId, instr::kSyncWrite, p),
              Hex("FF FF FD 00 FE 11 00 83 74 00 04 00 01 96 00 00 00 02 AA 00 00 00 82 87"));
    // Protocol 1.0 bulk read: 2 bytes at 0x1E from ID 1, 2 bytes at 0x24 from ID 2.
    const GroupSlot v1[] = {{1, 0x1E, 2}, {2, 0x24, 2}};
    EXPECT_EQ(p1::EncodeInstruction(kBroadcastId, instr::kBulkRead, BulkReadParams(ProtocolVersion::V1, v1)),
              Hex("FF FF FE 09 92 00 02 01 1E 02 02 24 1D"));
    // Protocol 1.0 sync write of 4 bytes at 0x1E to IDs 0 .. 3.
    const Bytes sw = Hex("1E 04 00 10 00 50 01 01 20 02 60 03 02 30 00 70 01 03 20 02 80 03");
    EXPECT_EQ(p1::EncodeInstruction(kBroadcastId, instr::kSyncWrite, sw),
              Hex("FF FF FE 18 83 1E 04 00 10 00 50 01 01 20 02 60 03 02 30 00 70 01 03 20 02 80 03 12"));
}

TEST(GroupCodec, ProtocolTwoBulkLayout) {
    // Bulk read: Present Position (132, 4 bytes) of ID 1, Present Temperature (146, 1 byte) of ID 2.
    const GroupSlot reads[] = {{1, 132, 4}, {2, 146, 1}};
    const Bytes params = BulkReadParams(ProtocolVersion::V2, reads);
    EXPECT_EQ(params, Hex("01 84 00 04 00 02 92 00 01 00"));
    EXPECT_EQ(p2::EncodeInstruction(kBroadcastId, instr::kBulkRead, params),
              Hex("FF FF FD 00 FE 0D 00 92 01 84 00 04 00 02 92 00 01 00 FA 7C"));
    // Bulk write: 2 bytes at 0x20 to ID 1, 1 byte at 0x1F to ID 2.
    const GroupSlot writes[] = {{1, 0x20, 2}, {2, 0x1F, 1}};
    EXPECT_EQ(p2::EncodeInstruction(kBroadcastId, p2::instr::kBulkWrite, BulkWriteParams(writes, Hex("A0 00 01"))),
              Hex("FF FF FD 00 FE 10 00 93 01 20 00 02 00 A0 00 02 1F 00 01 00 01 52 E9"));
}

TEST(GroupCodec, PublishedSyncReadRepliesParse) {
    PacketParser parser(ProtocolVersion::V2);
    parser.feed(Hex("FF FF FD 00 01 08 00 55 00 A6 00 00 00 8C C0 FF FF FD 00 02 08 00 55 00 1F 08 00 00 BA BE"));
    const auto first = parser.next();
    const auto second = parser.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->fault, ParseFault::None);
    EXPECT_EQ(second->fault, ParseFault::None);
    EXPECT_EQ(first->packet.id, 1);
    EXPECT_EQ(Bytes(first->packet.data().begin(), first->packet.data().end()), Hex("A6 00 00 00"));
    EXPECT_EQ(second->packet.id, 2);
    EXPECT_EQ(Bytes(second->packet.data().begin(), second->packet.data().end()), Hex("1F 08 00 00"));
}

TEST(GroupCodec, BulkReadParsesBackAndRejectsMalformedBlocks) {
    const GroupSlot slots[] = {{7, 36, 8}, {3, 0, 2}};
    for (const ProtocolVersion v : {ProtocolVersion::V1, ProtocolVersion::V2}) {
        const auto back = ParseBulkRead(v, BulkReadParams(v, slots));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, std::vector<GroupSlot>(std::begin(slots), std::end(slots)));
    }
    EXPECT_FALSE(ParseBulkRead(ProtocolVersion::V1, Hex("01 02 01 1E")));     // leading byte not 0
    EXPECT_FALSE(ParseBulkRead(ProtocolVersion::V1, Hex("00 02 01")));        // a slot cut short
    EXPECT_FALSE(ParseBulkRead(ProtocolVersion::V1, Hex("00")));              // no slot
    EXPECT_FALSE(ParseBulkRead(ProtocolVersion::V2, Hex("01 84 00 04")));     // a slot cut short
}

}  // namespace
