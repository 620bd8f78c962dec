// The packet decoder by a table of packets as they are on the wire: every instruction of both protocols,
// status packets with error bits, protocol 2.0 stuffing, broadcast, damaged checksums, and the captions of
// a known model's items.

#include "bus/trace/CaptionBook.h"
#include "bus/trace/PacketDecoder.h"
#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korven::trace::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoder adds the header, length and checksum, so a row gives just the ID, instruction and
// parameters. Rows built this way test the decoder against our own encoder; the rows written out
// as wire bytes are what tie both to the real format.
Bytes P1(std::uint8_t id, std::uint8_t inst, Bytes params) { return protocol::p1::EncodeInstruction(id, inst, params); }
Bytes P2(std::uint8_t id, std::uint8_t inst, Bytes params) { return protocol::p2::EncodeInstruction(id, inst, params); }
// Protocol 1.0 puts the error byte where an instruction packet has its instruction: FF FF 01 03 00
// 20 DB is ID 1, length 3, error 0, one data byte 0x20.
Bytes S1(std::uint8_t id, std::uint8_t error, Bytes data) { return protocol::p1::EncodeStatus(id, error, data); }
// Protocol 2.0 marks a status with instruction 0x55, and the error byte comes after it, ahead of
// the data.
Bytes S2(std::uint8_t id, std::uint8_t error, Bytes data) { return protocol::p2::EncodeStatus(id, error, data); }

// One packet and the texts expected for it when no caption book is given.
struct Case {
    const char* what;
    Bytes raw;
    // In protocol 1.0 the bytes alone do not tell a request from a reply, so the caller must say
    // which it is. In 2.0 the instruction 0x55 settles it: "2.0 ping status" is passed as
    // Role::Instruction and still comes out as "status".
    Role role;
    std::uint8_t id;
    std::string instruction;
    std::string summary;
    // Protocol 1.0 errors are independent bits, joined by commas: 0x25 has bits 0, 2 and 5 set and
    // gives three words. The expected order is from the lowest bit up.
    std::string errors;
};

TEST(PacketDecoder, TableOfPackets) {
    // The order of the rows matters: the check after the loop picks the stuffed write by its
    // index, 28, counted from 0. A row added or removed above it shifts that index.
    const Case cases[] = {
        // Protocol 1.0, published bytes first.
        {"1.0 read temperature", {0xFF, 0xFF, 0x01, 0x04, 0x02, 0x2B, 0x01, 0xCC}, Role::Instruction, 1, "read", "read 43 +1", ""},
        {"1.0 status 32", {0xFF, 0xFF, 0x01, 0x03, 0x00, 0x20, 0xDB}, Role::Status, 1, "status", "status -> 32", ""},
        {"1.0 ping", P1(1, 0x01, {}), Role::Instruction, 1, "ping", "ping", ""},
        {"1.0 write word", P1(1, 0x03, {30, 0x00, 0x02}), Role::Instruction, 1, "write", "write 30 = 512", ""},
        {"1.0 write 3 bytes", P1(1, 0x03, {30, 1, 2, 3}), Role::Instruction, 1, "write", "write 30 +3", ""},
        {"1.0 reg write", P1(2, 0x04, {25, 1}), Role::Instruction, 2, "reg write", "reg write 25 = 1", ""},
        {"1.0 action broadcast", P1(0xFE, 0x05, {}), Role::Instruction, 0xFE, "action", "action", ""},
        {"1.0 factory reset", P1(3, 0x06, {}), Role::Instruction, 3, "factory reset", "factory reset", ""},
        {"1.0 system write", P1(3, 0x0D, {0xA5, 'S', 'Y', 'S', 'R', 'E', 'S', 'E', 'T'}), Role::Instruction, 3,
         "system write", "system write +9", ""},
        {"1.0 sync write", P1(0xFE, 0x83, {30, 2, 1, 0x00, 0x02, 2, 0xFF, 0x03}), Role::Instruction, 0xFE, "sync write",
         "sync write 30 +2 to 2 IDs", ""},
        {"1.0 bulk read", P1(0xFE, 0x92, {0x00, 2, 1, 30, 2, 2, 36}), Role::Instruction, 0xFE, "bulk read", "bulk read 2 IDs", ""},
        {"1.0 alarms", S1(1, 0x25, {}), Role::Status, 1, "status", "status", "input voltage, overheating, overload"},
        {"1.0 refused", S1(1, 0x48, {}), Role::Status, 1, "status", "status", "range, instruction"},
        {"1.0 status 74 bytes", S1(1, 0, Bytes(74, 7)), Role::Status, 1, "status", "status +74 bytes", ""},
        // Protocol 2.0, published bytes first.
        {"2.0 ping", {0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x03, 0x00, 0x01, 0x19, 0x4E}, Role::Instruction, 1, "ping", "ping", ""},
        {"2.0 ping status", {0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x07, 0x00, 0x55, 0x00, 0x06, 0x04, 0x26, 0x65, 0x5D},
         Role::Instruction, 1, "status", "status +3 bytes", ""},
        {"2.0 read", {0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x07, 0x00, 0x02, 0x84, 0x00, 0x04, 0x00, 0x1D, 0x15},
         Role::Instruction, 1, "read", "read 132 +4", ""},
        {"2.0 write", {0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x09, 0x00, 0x03, 0x74, 0x00, 0x00, 0x02, 0x00, 0x00, 0xCA, 0x89},
         Role::Instruction, 1, "write", "write 116 = 512", ""},
        {"2.0 reboot", P2(1, 0x08, {}), Role::Instruction, 1, "reboot", "reboot", ""},
        {"2.0 factory reset all but ID", P2(1, 0x06, {0x01}), Role::Instruction, 1, "factory reset", "factory reset (all but ID)", ""},
        {"2.0 broadcast ping", P2(0xFE, 0x01, {}), Role::Instruction, 0xFE, "ping", "ping", ""},
        {"2.0 sync read", P2(0xFE, 0x82, {0x84, 0x00, 0x04, 0x00, 1, 2, 3}), Role::Instruction, 0xFE, "sync read",
         "sync read 132 +4 from 3 IDs", ""},
        {"2.0 sync write", P2(0xFE, 0x83, {0x74, 0x00, 0x04, 0x00, 1, 1, 2, 3, 4, 2, 5, 6, 7, 8}), Role::Instruction, 0xFE,
         "sync write", "sync write 116 +4 to 2 IDs", ""},
        {"2.0 bulk read", P2(0xFE, 0x92, {1, 0x90, 0x00, 0x02, 0x00, 2, 0x92, 0x00, 0x01, 0x00}), Role::Instruction, 0xFE,
         "bulk read", "bulk read 2 IDs", ""},
        {"2.0 bulk write", P2(0xFE, 0x93, {1, 0x20, 0x00, 0x01, 0x00, 9, 2, 0x1F, 0x00, 0x02, 0x00, 1, 2}),
         Role::Instruction, 0xFE, "bulk write", "bulk write 2 IDs", ""},
        {"2.0 unnamed", P2(1, 0x2A, {1}), Role::Instruction, 1, "instruction 0x2A", "instruction 0x2A +1", ""},
        {"2.0 data range error", S2(1, 0x04, {}), Role::Status, 1, "status", "status", "data range"},
        {"2.0 alert with data", S2(1, 0x80, {0x00, 0x02}), Role::Status, 1, "status", "status -> 512", "hardware alert"},
        // Stuffing: FF FF FD in the data is sent as FF FF FD FD and decoded back.
        {"2.0 stuffed write", P2(1, 0x03, {0x10, 0x00, 0xFF, 0xFF, 0xFD, 0x00}), Role::Instruction, 1, "write",
         "write 16 = 16646143", ""},
        {"2.0 stuffed status", S2(1, 0, {0xFF, 0xFF, 0xFD, 0x00}), Role::Status, 1, "status", "status -> 16646143", ""},
        {"2.0 fast sync read", P2(0xFE, 0x8A, {0x84, 0x00, 0x04, 0x00, 1, 3}), Role::Instruction, 0xFE,
         "fast sync read", "fast sync read 132 +4 from 2 IDs", ""},
        {"2.0 fast bulk read", P2(0xFE, 0x9A, {1, 0x90, 0x00, 0x02, 0x00, 2, 0x92, 0x00, 0x01, 0x00}),
         Role::Instruction, 0xFE, "fast bulk read", "fast bulk read 2 IDs", ""},
    };
    // A row that yields no packet ends the whole test at the ASSERT, because the checks after it
    // dereference the result; a wrong text lets the later rows run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = DecodePacket(c.raw, c.role);
        ASSERT_TRUE(p.has_value());
        // Tested apart from has_value(), because a packet with a wrong checksum is still returned.
        EXPECT_TRUE(p->checksumOk);
        EXPECT_EQ(p->id, c.id);
        EXPECT_EQ(InstructionName(*p), c.instruction);
        EXPECT_EQ(Summary(*p), c.summary);
        // The protocol goes along with the error byte because the same value reads differently:
        // 0x04 is "data range" in 2.0, while in 1.0 bit 2 is "overheating".
        EXPECT_EQ(ErrorWords(p->protocol, p->error), c.errors);
    }
    // The stuffed packets really carry the stuffing byte on the wire.
    EXPECT_EQ(cases[28].raw.size(), P2(1, 0x03, {0x10, 0x00, 0x01, 0x02, 0x03, 0x00}).size() + 1);
    EXPECT_EQ(IdText(0xFE), "broadcast");
    EXPECT_EQ(IdText(7), "7");
}

// Two kinds of damage are kept apart. If the length fits the bytes but the checksum is wrong, a
// packet comes back with checksumOk false; if the framing itself does not fit, nothing comes back.
// For example, FF FF 01 02 01 FB 00 announces 2 + 4 = 6 bytes but holds 7.
TEST(PacketDecoder, DamagedAndIncompletePackets) {
    Bytes read1 = {0xFF, 0xFF, 0x01, 0x04, 0x02, 0x2B, 0x01, 0xCC};
    // The last byte is the whole checksum in protocol 1.0, so 0xCC becomes 0xCD and the framing
    // stays intact.
    read1.back() ^= 0x01;
    auto p = DecodePacket(read1, Role::Instruction);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->checksumOk);
    Bytes ping2 = {0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x03, 0x00, 0x01, 0x19, 0x4E};
    // Byte 8 is the low half of the CRC, which is sent low byte first; the header and length
    // before it are untouched.
    ping2[8] ^= 0x80;
    p = DecodePacket(ping2, Role::Instruction);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->checksumOk);
    // Cut short, too long, no header, a length field below the minimum: no packet.
    for (const Bytes& b : {Bytes{0xFF, 0xFF, 0x01, 0x04, 0x02, 0x2B, 0x01}, Bytes{0xFF, 0xFF, 0x01, 0x02, 0x01, 0xFB, 0x00},
                           Bytes{0x00, 0xFF, 0x01, 0x02, 0x01, 0xFB}, Bytes{0xFF, 0xFF, 0x01, 0x01, 0x01, 0xFB},
                           Bytes{0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x02, 0x00, 0x01, 0x19}, Bytes{}})
        EXPECT_FALSE(DecodePacket(b, Role::Instruction).has_value());
}

// The order of the steps is the test: the same request and reply are summarised before and after
// the book learns the model.
TEST(PacketDecoder, CaptionsOfAKnownModel) {
    CaptionBook book(1);
    // Before the model is known, no caption.
    const auto read = *DecodePacket(P1(1, 0x02, {36, 2}), Role::Instruction);
    const auto reply = *DecodePacket(S1(1, 0, {0x00, 0x02}), Role::Status);
    // The value after the arrow comes from the reply, 0x00 0x02 as 512; the address and size come
    // from the request.
    EXPECT_EQ(TransactionSummary(read, &reply, &book), "read 36 +2 -> 512");
    // A read of the model number teaches it (MX-28 is model 29).
    book.learn(*DecodePacket(P1(1, 0x02, {0, 3}), Role::Instruction), *DecodePacket(S1(1, 0, {29, 0, 30}), Role::Status));
    // The model number is the first two data bytes, low byte first: 29 + 0 * 256. The third byte
    // read plays no part in it. The captions below depend on this, hence the ASSERT.
    ASSERT_EQ(book.model(1), 29);
    // Both packets were decoded before the model was known. The caption appears now because the
    // book is consulted when the text is made, not when the packet is decoded.
    EXPECT_EQ(TransactionSummary(read, &reply, &book), "read 36 +2 -> 512 (Present Position)");
    EXPECT_EQ(Summary(*DecodePacket(P1(1, 0x03, {30, 0x00, 0x02}), Role::Instruction), &book),
              "write 30 = 512 (Goal Position)");
    // Address 37 is the second byte of the two-byte item at 36; a read of part of one item still
    // gets that item's caption.
    EXPECT_EQ(Summary(*DecodePacket(P1(1, 0x02, {37, 1}), Role::Instruction), &book), "read 37 +1 (Present Position)");
    EXPECT_EQ(Summary(*DecodePacket(P1(1, 0x02, {3, 1}), Role::Instruction), &book), "read 3 +1 (ID)");
    // A range over several items, another ID and the broadcast ID get none.
    EXPECT_EQ(Summary(*DecodePacket(P1(1, 0x02, {0, 74}), Role::Instruction), &book), "read 0 +74");
    // The same read had a caption for ID 1. What the book learns holds for the ID that answered,
    // not for the whole bus.
    EXPECT_EQ(Summary(*DecodePacket(P1(2, 0x02, {36, 2}), Role::Instruction), &book), "read 36 +2");
    // Address 30 had a caption in the write to ID 1, but a broadcast may reach several models, so
    // no single item name would fit.
    EXPECT_EQ(Summary(*DecodePacket(P1(0xFE, 0x03, {30, 0, 2}), Role::Instruction), &book), "write 30 = 512");
}

}  // namespace
}  // namespace korven::trace::test
