// Known-answer tests of the packet codec against published packets, and the parser's handling of noise,
// damage and split input.

#include "buslib/protocol/PacketParser.h"
#include "tests/support/HexBytes.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "buslib/protocol/Protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using korven::protocol::PacketParser;
using korven::protocol::ParseFault;
using korven::protocol::ParseResult;
using korven::protocol::ProtocolVersion;
namespace p1 = korven::protocol::p1;
namespace p2 = korven::protocol::p2;
using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& text) { return korven::testsupport::HexBytes(text); }

// Joins the parts into one buffer, so that noise and packets reach the parser in a single feed.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds once, then takes results until the parser has no more to give. Faults are returned along
// with packets. Bytes of an unfinished packet stay in the caller's parser, where pending() and
// salvage() can still see them.
std::vector<ParseResult> ParseAll(PacketParser& parser, const Bytes& bytes) {
    parser.feed(bytes);
    std::vector<ParseResult> results;
    while (auto r = parser.next()) results.push_back(std::move(*r));
    return results;
}

// Packets as printed in the protocol documentation of the devices.
struct KnownPacket {
    const char* what;
    std::uint8_t id;
    std::uint8_t instruction;  // or error byte (protocol 1.0 status)
    // Everything between the instruction and the check bytes, before stuffing. For a protocol 2.0
    // status this starts with the error byte.
    const char* params;
    const char* wire;
};

// Each row is checked in both directions, so an encoder and a parser that share a mistake cannot
// pass. Status rows go through EncodeInstruction too, because the error byte stands in the
// instruction's place. The checksum is the inverted sum of the bytes after the header: for the
// ping, 01 + 02 + 01 = 04, inverted FB.
TEST(Protocol1Codec, EncodesPublishedPackets) {
    const KnownPacket table[] = {
        {"ping ID 1", 1, 0x01, "", "FF FF 01 02 01 FB"},
        {"status of ping", 1, 0x00, "", "FF FF 01 02 00 FC"},
        {"read temperature", 1, 0x02, "2B 01", "FF FF 01 04 02 2B 01 CC"},
        {"status with data", 1, 0x00, "20", "FF FF 01 03 00 20 DB"},
        {"broadcast ID write", 0xFE, 0x03, "03 01", "FF FF FE 04 03 03 01 F6"},
        {"factory reset", 0, 0x06, "", "FF FF 00 02 06 F7"},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(p1::EncodeInstruction(k.id, k.instruction, Hex(k.params)), Hex(k.wire));
        // A new parser for each row, so nothing left over from one packet can affect the next.
        PacketParser parser(ProtocolVersion::V1);
        auto results = ParseAll(parser, Hex(k.wire));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].fault, ParseFault::None);
        EXPECT_EQ(results[0].packet.id, k.id);
        EXPECT_EQ(results[0].packet.instruction, k.instruction);
        EXPECT_EQ(results[0].packet.params, Hex(k.params));
        EXPECT_EQ(results[0].packet.raw, Hex(k.wire));
    }
    // The length byte counts the parameters plus 2, so 254 of them would need 256, which does not
    // fit in one byte. The encoder must throw rather than let the length wrap round.
    EXPECT_THROW(p1::EncodeInstruction(1, 3, Bytes(254)), std::length_error);
}

TEST(Protocol2Codec, Crc16CheckValue) {
    const std::string check = "123456789";
    // 0xFEE8 is the well-known check value for the digits 1 to 9 with polynomial 0x8005, start
    // value 0 and no bit reflection. A table or bit order that is wrong would show here, apart
    // from any packet.
    EXPECT_EQ(p2::Crc16(Bytes(check.begin(), check.end())), 0xFEE8);
    EXPECT_EQ(p2::Crc16(Bytes{}), 0x0000);
}

// The length is two bytes, low byte first, and counts the instruction, the parameters and the 2
// CRC bytes: 3 for a ping, 7 for the read with its 4 parameter bytes.
TEST(Protocol2Codec, EncodesPublishedPackets) {
    const KnownPacket table[] = {
        {"ping ID 1", 1, 0x01, "", "FF FF FD 00 01 03 00 01 19 4E"},
        {"status of ping", 1, 0x55, "00 06 04 26", "FF FF FD 00 01 07 00 55 00 06 04 26 65 5D"},
        {"broadcast ping", 0xFE, 0x01, "", "FF FF FD 00 FE 03 00 01 31 42"},
        {"read present position", 1, 0x02, "84 00 04 00", "FF FF FD 00 01 07 00 02 84 00 04 00 1D 15"},
        {"status with data", 1, 0x55, "00 A6 00 00 00", "FF FF FD 00 01 08 00 55 00 A6 00 00 00 8C C0"},
        {"write goal position", 1, 0x03, "74 00 00 02 00 00", "FF FF FD 00 01 09 00 03 74 00 00 02 00 00 CA 89"},
        {"factory reset but ID", 1, 0x06, "01", "FF FF FD 00 01 04 00 06 01 A1 E6"},
        {"reboot", 1, 0x08, "", "FF FF FD 00 01 03 00 08 2F 4E"},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(p2::EncodeInstruction(k.id, k.instruction, Hex(k.params)), Hex(k.wire));
        PacketParser parser(ProtocolVersion::V2);
        auto results = ParseAll(parser, Hex(k.wire));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].fault, ParseFault::None);
        EXPECT_EQ(results[0].packet.id, k.id);
        EXPECT_EQ(results[0].packet.instruction, k.instruction);
        EXPECT_EQ(results[0].packet.params, Hex(k.params));
    }
}

// An FD is inserted after each FF FF FD, even where the data already has an FD there: FF FF FD FD
// becomes FF FF FD FD FD. Without the extra byte, unstuffing would drop the real FD. In FF FF FF
// FD the match is on the last three bytes, so a leading FF does not hide it.
TEST(Protocol2Codec, StuffingTable) {
    struct Case {
        const char* plain;
        const char* stuffed;
    } table[] = {
        {"03 00 FF FF FD", "03 00 FF FF FD FD"},
        {"FF FF FD FD", "FF FF FD FD FD"},
        {"FF FF FF FD 00", "FF FF FF FD FD 00"},
        {"FF FF FD FF FF FD", "FF FF FD FD FF FF FD FD"},
        {"FF FD FF FF 00 FD", "FF FD FF FF 00 FD"},
        {"", ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(p2::Stuff(Hex(c.plain)), Hex(c.stuffed));
        // The count must agree with what Stuff really inserts, because it is the difference
        // between the plain and the stuffed size.
        EXPECT_EQ(p2::StuffingCount(Hex(c.plain)), Hex(c.stuffed).size() - Hex(c.plain).size());
        auto back = p2::Unstuff(Hex(c.stuffed));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, Hex(c.plain));
    }
    // A sender that stuffs cannot produce FF FF FD followed by anything but FD, so such input is
    // refused instead of being passed on unchanged. The next check covers the pattern at the very
    // end, where no byte follows.
    EXPECT_FALSE(p2::Unstuff(Hex("03 FF FF FD 00")));
    EXPECT_FALSE(p2::Unstuff(Hex("03 FF FF FD")));
}

TEST(Protocol2Codec, StuffedPacketRoundTrip) {
    // Write of FF FF FD at address 0x0200: the length field counts the stuffing byte, the CRC covers it.
    const Bytes params = Hex("00 02 FF FF FD");
    const Bytes wire = p2::EncodeInstruction(3, 0x03, params);
    // The length 09 is the 5 parameter bytes, 1 stuffing byte, the instruction and the 2 CRC
    // bytes. The CRC is cut off here; the parser below checks it.
    EXPECT_EQ(Bytes(wire.begin(), wire.end() - 2), Hex("FF FF FD 00 03 09 00 03 00 02 FF FF FD FD"));
    PacketParser parser(ProtocolVersion::V2);
    auto results = ParseAll(parser, wire);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].packet.params, params);
}

TEST(PacketParser, SkipsNoiseAndTakesWholePacket) {
    const Bytes status = Hex("FF FF 01 03 00 20 DB");
    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"plain noise", Concat({Hex("00 13 7F"), status})},
        {"leading 0xFF bytes", Concat({Hex("FF FF FF"), status})},
        {"false header with a long length", Concat({Hex("FF FF 05 F0 00"), status})},
        {"damaged packet before", Concat({Hex("FF FF 01 03 00 21 DB"), status})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is the size of a packet with one parameter, just enough for the status.
        // Because of it, the false header with length F0, which would need 244 bytes, is rejected
        // at once instead of making the parser wait for them.
        PacketParser parser(ProtocolVersion::V1, p1::PacketSize(1));
        auto results = ParseAll(parser, c.stream);
        ASSERT_FALSE(results.empty());
        // Only the last result has to be good: the damaged or false packet before it may have
        // produced faults of its own.
        EXPECT_EQ(results.back().fault, ParseFault::None);
        EXPECT_EQ(results.back().packet.raw, status);
        // Nothing may stay in the buffer, since the status is the end of each stream.
        EXPECT_EQ(parser.pending(), 0u);
    }
}

TEST(PacketParser, ReportsFaults) {
    struct Case {
        const char* what;
        ProtocolVersion version;
        const char* stream;
        ParseFault fault;
    } cases[] = {
        {"checksum", ProtocolVersion::V1, "FF FF 01 03 00 20 DA", ParseFault::Checksum},
        {"length below minimum", ProtocolVersion::V1, "FF FF 01 01 00 FD", ParseFault::Length},
        {"crc", ProtocolVersion::V2, "FF FF FD 00 01 03 00 01 19 4F", ParseFault::Checksum},
        {"length below minimum", ProtocolVersion::V2, "FF FF FD 00 01 02 00 01 00", ParseFault::Length},
        {"length beyond limit", ProtocolVersion::V2, "FF FF FD 00 01 FF 00 55", ParseFault::Length},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a limit of 64, the length FF 00, which is 255, is a fault as soon as it is read,
        // although the stream ends long before such a packet could be complete.
        PacketParser parser(c.version, 64);
        auto results = ParseAll(parser, Hex(c.stream));
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.front().fault, c.fault);
        // After the fault the parser searches the remaining bytes again, and nothing in them may
        // pass as a packet.
        for (const auto& r : results) EXPECT_NE(r.fault, ParseFault::None);
    }
}

TEST(PacketParser, BrokenStuffingIsAFault) {
    // A region with FF FF FD not followed by FD, with a correct CRC over it.
    Bytes wire = Hex("FF FF FD 00 01 08 00 55 00 FF FF FD 01");
    // The CRC covers everything from the header on. It has to be correct here, or the parser could
    // report a checksum fault and the stuffing would go untested.
    const std::uint16_t crc = p2::Crc16(wire);
    // Low byte first, as on the wire.
    wire.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    wire.push_back(static_cast<std::uint8_t>(crc >> 8));
    PacketParser parser(ProtocolVersion::V2);
    auto results = ParseAll(parser, wire);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().fault, ParseFault::Stuffing);
}

TEST(PacketParser, ByteByByteEqualsWhole) {
    // Contains the header pattern, so both packets carry a stuffing byte that arrives in a feed of
    // its own.
    const Bytes data = Hex("FF FF FD 00 12 34 56");
    const Bytes stream = Concat({Hex("AA FF"), p2::EncodeStatus(7, 0x80, data), Hex("FF FF FD"),
                                 p2::EncodeStatus(8, 0x00, data)});
    PacketParser parser(ProtocolVersion::V2);
    std::vector<ParseResult> results;
    // Results are drained after each byte, so each part of a packet, header, length, stuffing and
    // CRC, is split across feeds at some point.
    for (std::uint8_t b : stream) {
        parser.feed(std::span<const std::uint8_t>(&b, 1));
        while (auto r = parser.next()) results.push_back(std::move(*r));
    }
    // Exactly two: the AA FF before the first packet and the loose FF FF FD between the packets
    // are skipped without a fault result.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].packet.id, 7);
    EXPECT_EQ(results[0].packet.error(), 0x80);
    EXPECT_EQ(Bytes(results[0].packet.data().begin(), results[0].packet.data().end()), data);
    EXPECT_EQ(results[1].packet.id, 8);
    // The offset counts from the first byte ever fed, not from the current feed. Each packet is 19
    // bytes on the wire, so the second starts at 2 + 19 + 3 = 24 of 43. This also requires raw to
    // keep the stuffing byte.
    EXPECT_EQ(results[1].offset, stream.size() - results[1].packet.raw.size());
}

TEST(PacketParser, SalvageFindsPacketBehindFalseHeader) {
    // The false header announces a packet that never completes; the real one sits inside its span.
    const Bytes status = p1::EncodeStatus(4, 0x00, Hex("01 02"));
    // No size limit is given, so the length 80 is believed and the parser waits for 132 bytes, of
    // which 13 arrive.
    PacketParser parser(ProtocolVersion::V1);
    auto results = ParseAll(parser, Concat({Hex("FF FF 09 80 00"), status}));
    // Not even a fault is reported, because the announced packet could still be completed by later
    // bytes.
    EXPECT_TRUE(results.empty());
    auto salvaged = parser.salvage();
    ASSERT_TRUE(salvaged);
    EXPECT_EQ(salvaged->packet.raw, status);
    // The first call used the packet up, so it cannot be delivered twice.
    EXPECT_FALSE(parser.salvage());
}

TEST(SystemWriteBlock, CodeByteAndText) {
    // The block is one code byte and eight letters. The text is compared up to the end of the
    // array, so a terminating NUL in it would fail the test.
    EXPECT_EQ(korven::protocol::kSystemWriteBlock[0], 0xA5);
    EXPECT_EQ(std::string(korven::protocol::kSystemWriteBlock.begin() + 1, korven::protocol::kSystemWriteBlock.end()),
              "SYSRESET");
}

}  // namespace
