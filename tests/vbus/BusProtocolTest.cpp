// The virtual bus as a client on its pseudo-terminal sees it: who answers at which rate, errors,
// identity changes, resets, restarts, broadcasts and the multi-device instructions.

#include "BusFixture.h"

#include "buslib/protocol/Protocol1.h"
#include "buslib/protocol/Protocol2.h"
#include "buslib/protocol/Protocol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korven::vbus::test {
namespace {

namespace p1 = protocol::p1;
namespace p2 = protocol::p2;
namespace instr = protocol::instr;
constexpr auto V1 = ProtocolVersion::V1;
constexpr auto V2 = ProtocolVersion::V2;

// AX-12 (ID 1, 1 Mbit/s), MX-28 (ID 3, code 34 = 57142.9 bit/s), XL-320 (ID 1, 1 Mbit/s),
// H54-200-S500-R (ID 2, 1 Mbit/s).
const std::vector<DeviceEntry> kMixed = {
    {12, 1, 1, 1, {}}, {29, 3, 34, 1, {}}, {350, 1, 3, 2, {}}, {54024, 2, 3, 3, {}}};

// Takes the first part by value, so the caller's vector stays as it is. Parameter lists are built
// this way: Cat(Le16(7), {9}) puts an address in front of the byte to write.
std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using VirtualBusTest = BusFixture;

TEST_F(VirtualBusTest, DeviceAnswersOnlyWithinThreePercentOfItsRate) {
    start(kMixed);
    struct Case {
        std::uint8_t id;
        std::uint32_t lineRate;
        bool answers;
    };
    // The AX-12 runs at 1000000 bit/s, so 1025000 is 2.5 percent off and gets a reply, while
    // 1050000 is 5 percent off and gets none. For the MX-28 at 57142.9 bit/s, 57600 is 0.8 percent
    // off and 60000 is 5 percent off. ID 1 also belongs to the XL-320, but these pings use
    // protocol 1.0, so it doesn't disturb the result.
    const Case cases[] = {
        {1, 1000000, true},  {1, 1025000, true}, {1, 975000, true}, {1, 1050000, false},
        {1, 950000, false},  {1, 57600, false},  {3, 57600, true},  {3, 57143, true},
        {3, 60000, false},   {3, 1000000, false},
    };
    for (const Case& c : cases) {
        client->setRate(c.lineRate);
        // Silence is the expected result in half of the cases and costs the full time-out, hence a
        // shorter one than the default.
        const auto reply = client->call1(c.id, instr::kPing, {}, 150ms);
        EXPECT_EQ(reply.has_value(), c.answers) << "ID " << int(c.id) << " at " << c.lineRate;
        if (reply) {
            EXPECT_EQ(reply->id, c.id);
        }
    }
}

TEST_F(VirtualBusTest, DevicesAnswerOnlyTheirOwnProtocol) {
    start(kMixed);
    // Two devices share ID 1 at the same rate, so only the protocol of the packet decides which of
    // them replies.
    const auto v1 = client->call1(1, instr::kPing);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->error(), 0);
    EXPECT_TRUE(v1->data().empty());

    const auto v2 = client->call2(1, instr::kPing);
    ASSERT_TRUE(v2);
    // A protocol 2.0 ping reply carries the model number in two bytes and the firmware version in
    // one.
    ASSERT_EQ(v2->data().size(), 3U);
    EXPECT_EQ(Word(v2->data(), 0), 350);  // the XL-320, not the AX-12

    EXPECT_FALSE(client->call2(3, instr::kPing, {}, 150ms));  // the MX-28 speaks protocol 1.0 only
}

TEST_F(VirtualBusTest, FullTableReadsShowTheIdentity) {
    start(kMixed);
    // The AX-12's table has 50 bytes, with the ID in row 3 and the baud code in row 4.
    const auto ax = client->read1(1, 0, 50);
    ASSERT_TRUE(ax);
    ASSERT_EQ(ax->size(), 50U);
    EXPECT_EQ(Word(*ax, 0), 12);
    EXPECT_EQ((*ax)[3], 1);
    EXPECT_EQ((*ax)[4], 1);
    EXPECT_EQ((*ax)[5], 250);  // Return Delay Time

    // The PRO servo keeps its ID in row 7 and its baud code in row 8, unlike the protocol 1.0
    // devices.
    const auto pro = client->read2(2, 0, 894);
    ASSERT_TRUE(pro);
    ASSERT_EQ(pro->size(), 894U);
    EXPECT_EQ(Word(*pro, 0), 54024);
    EXPECT_EQ((*pro)[7], 2);
    EXPECT_EQ((*pro)[8], 3);
}

TEST_F(VirtualBusTest, Protocol1ErrorsAndRefusedWritesChangeNothing) {
    start(kMixed);
    struct Case {
        const char* what;
        std::uint8_t instruction;
        std::vector<std::uint8_t> params;
        std::uint8_t error;
    };
    // The rows are 0 to 49, so {0, 50} just fits and {49, 2} reaches one byte too far. In a write
    // the first parameter is the address: {34, 0, 0, 0} covers rows 34 to 36 and is refused
    // because of the last one alone.
    const Case cases[] = {
        {"read to the end", instr::kRead, {0, 50}, 0},
        {"read beyond the table", instr::kRead, {49, 2}, p1::err::kRange},
        {"read starting beyond", instr::kRead, {60, 1}, p1::err::kRange},
        {"write into a read-only row", instr::kWrite, {36, 0, 0}, p1::err::kRange},
        {"write over a read-only row", instr::kWrite, {34, 0, 0, 0}, p1::err::kRange},
        {"write beyond the table", instr::kWrite, {49, 1, 1}, p1::err::kRange},
        {"broadcast ID as new ID", instr::kWrite, {3, 254}, p1::err::kRange},
        {"baud code without rate", instr::kWrite, {4, 255}, p1::err::kRange},
        {"malformed read", instr::kRead, {0}, p1::err::kInstruction},
        {"unknown instruction", 0x20, {}, p1::err::kInstruction},
        {"system write, wrong block", instr::kSystemWrite, {0xA5, 'X'}, p1::err::kInstruction},
    };
    const auto before = client->read1(1, 0, 50);
    ASSERT_TRUE(before);
    for (const Case& c : cases) {
        const auto reply = client->call1(1, c.instruction, c.params);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->error(), c.error) << c.what;
    }
    // Only rows 0 to 35 are compared, since from row 36 on the device reports values of its own,
    // such as the present position. The range still covers rows 34 and 35, which a partly applied
    // {34, 0, 0, 0} would have cleared.
    const auto after = client->read1(1, 0, 36);
    ASSERT_TRUE(after);
    EXPECT_TRUE(std::equal(after->begin(), after->end(), before->begin())) << "a refused write changed memory";
}

TEST_F(VirtualBusTest, Protocol2ErrorCodes) {
    start(kMixed);
    struct Case {
        const char* what;
        std::uint8_t instruction;
        std::vector<std::uint8_t> params;
        std::uint8_t error;
    };
    // The XL-320's table has 53 bytes, so a read of 53 from row 0 fits and one of 2 from row 52
    // doesn't. Protocol 2.0 tells a read-only row (access) from a bad address or value (range). A
    // read needs four parameter bytes, two for the address and two for the length; with three it
    // is a length error.
    const Case cases[] = {
        {"read to the end", instr::kRead, Cat(Le16(0), Le16(53)), 0},
        {"read beyond the table", instr::kRead, Cat(Le16(52), Le16(2)), p2::err::kDataRange},
        {"write beyond the table", instr::kWrite, Cat(Le16(53), {1}), p2::err::kDataRange},
        {"write into a read-only row", instr::kWrite, Cat(Le16(37), {0, 0}), p2::err::kAccess},
        {"baud code without rate", instr::kWrite, Cat(Le16(4), {4}), p2::err::kDataRange},
        {"short read", instr::kRead, {0, 0, 1}, p2::err::kDataLength},
        {"factory reset, bad scope", instr::kFactoryReset, {0x05}, p2::err::kDataRange},
        {"unknown instruction", 0x30, {}, p2::err::kInstruction},
    };
    for (const Case& c : cases) {
        const auto reply = client->call2(1, c.instruction, c.params);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->error(), c.error) << c.what;
    }
}

TEST_F(VirtualBusTest, DamagedPacketToADeviceGetsAChecksumError) {
    start(kMixed);
    auto v1 = p1::EncodeInstruction(1, instr::kPing, {});
    // The last byte is the checksum. With the ID and length intact, the device can still tell that
    // the packet was meant for it and report the damage.
    v1.back() ^= 0x55;
    client->send(v1);
    auto reply = client->receive(V1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error(), p1::err::kChecksum);

    auto v2 = p2::EncodeInstruction(2, instr::kRead, Cat(Le16(0), Le16(2)));
    // Here the last byte is the upper half of the CRC.
    v2.back() ^= 0x55;
    client->send(v2);
    reply = client->receive(V2);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 2);
    EXPECT_EQ(reply->error(), p2::err::kCrc);

    // A damaged broadcast names no single device that could report the error, so the line must
    // stay quiet.
    auto broadcast = p1::EncodeInstruction(protocol::kBroadcastId, instr::kPing, {});
    broadcast.back() ^= 0x55;
    client->send(broadcast);
    EXPECT_TRUE(client->receiveBytes().empty());
}

TEST_F(VirtualBusTest, NoiseAndFalseHeadersDoNotHideAPacket) {
    start(kMixed);
    // The single 0xFF is followed by 0x42 and so begins no header; the ping sent next must be
    // recognised behind these leftovers.
    client->send(std::vector<std::uint8_t>{0x00, 0x13, 0xFF, 0x42});
    auto reply = client->call1(1, instr::kPing);
    ASSERT_TRUE(reply);
    // A false header announcing 250 more bytes, then a real ping: answered once the line falls silent.
    auto bytes = Cat({0xFF, 0xFF, 0x07, 0xFC, 0x02}, p1::EncodeInstruction(1, instr::kPing, {}));
    // The ping's bytes are at first taken for the content of the false packet, so the bus has to
    // go over them again when no more arrive. The wait of 500 ms, longer than the default, leaves
    // time for that silence.
    client->send(bytes);
    reply = client->receive(V1, 500ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 1);
}

TEST_F(VirtualBusTest, NewIdTakesEffectAfterTheReply) {
    start(kMixed);
    // The parameters are the address, 3, and the new ID, 7. No other device in the set uses 7 with
    // protocol 1.0, so a later answer from it can only be the AX-12.
    auto reply = client->call1(1, instr::kWrite, {3, 7});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 1);  // answered under the old ID
    EXPECT_FALSE(client->call1(1, instr::kPing, {}, 150ms));
    EXPECT_TRUE(client->call1(7, instr::kPing));

    // The same rule for protocol 2.0, where the ID of the PRO servo sits in row 7 and the address
    // takes two bytes.
    reply = client->call2(2, instr::kWrite, Cat(Le16(7), {9}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 2);
    EXPECT_FALSE(client->call2(2, instr::kPing, {}, 150ms));
    EXPECT_TRUE(client->call2(9, instr::kPing));
}

TEST_F(VirtualBusTest, NewBaudRateTakesEffectAfterTheReply) {
    start(kMixed);
    // The rate for a code is 2000000 / (code + 1) here: 3 gives 500000, as 1 gives 1000000. The
    // client changes its own rate only after the reply, which still comes at the old one.
    auto reply = client->call1(1, instr::kWrite, {4, 3});  // AX-12 to 500000 bit/s
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error(), 0);
    EXPECT_FALSE(client->call1(1, instr::kPing, {}, 150ms));
    client->setRate(500000);
    EXPECT_TRUE(client->call1(1, instr::kPing));

    // The PRO servo hasn't been touched yet and still listens at 1000000 bit/s.
    client->setRate(1000000);
    reply = client->call2(2, instr::kWrite, Cat(Le16(8), {1}));  // PRO to 57600 bit/s
    ASSERT_TRUE(reply);
    EXPECT_FALSE(client->call2(2, instr::kPing, {}, 150ms));
    client->setRate(57600);
    EXPECT_TRUE(client->call2(2, instr::kPing));
}

TEST_F(VirtualBusTest, Protocol1FactoryResetRestoresFactoryIdentityAndValues) {
    // The device starts with an ID and a rate that both differ from the factory's, so the reset
    // has to change each of them to pass.
    start({{12, 9, 34, 1, {}}}, 57143);
    ASSERT_TRUE(client->call1(9, instr::kWrite, {5, 10}));   // Return Delay Time
    // The low byte comes first: 0 + 2 * 256 = 512, which differs from the factory value of 1023
    // checked below.
    ASSERT_TRUE(client->call1(9, instr::kWrite, {8, 0, 2})); // CCW Angle Limit 512
    const auto reply = client->call1(9, instr::kFactoryReset);
    ASSERT_TRUE(reply);
    // The reply to the reset goes out under the old ID and at the old rate; the new identity holds
    // from then on.
    EXPECT_EQ(reply->id, 9);
    EXPECT_FALSE(client->call1(9, instr::kPing, {}, 150ms));
    client->setRate(1000000);  // the AX-12's factory identity: ID 1 at 1000000 bit/s
    const auto table = client->read1(1, 0, 10);
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[3], 1);
    EXPECT_EQ((*table)[4], 1);
    EXPECT_EQ((*table)[5], 250);
    EXPECT_EQ(Word(*table, 8), 1023);
}

TEST_F(VirtualBusTest, Protocol2FactoryResetScopes) {
    // The PRO servo's factory identity is ID 1 at 57600 bit/s (code 1); it starts as ID 2 at 1 Mbit/s.
    struct Case {
        std::uint8_t scope;
        int id;
        std::uint32_t rate;
    };
    for (const Case c : {Case{p2::reset::kAllButIdAndBaud, 2, 1000000}, Case{p2::reset::kAllButId, 2, 57600},
                         Case{p2::reset::kAll, 1, 57600}}) {
        // Each scope gets a fresh bus, since the reset before it may have changed the ID and the
        // rate.
        start({{54024, 2, 3, 3, {}}});
        // Row 9 is moved away from its factory value of 250, which every scope must restore
        // whatever it does to the identity.
        ASSERT_TRUE(client->call2(2, instr::kWrite, Cat(Le16(9), {10})));
        const auto reply = client->call2(2, instr::kFactoryReset, {c.scope});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->error(), 0);
        // Reading at the expected rate and ID is itself the check of the identity: with any other
        // the device wouldn't answer.
        client->setRate(c.rate);
        const auto table = client->read2(static_cast<std::uint8_t>(c.id), 0, 10);
        ASSERT_TRUE(table) << "scope " << int(c.scope);
        EXPECT_EQ((*table)[9], 250) << "scope " << int(c.scope);
        // Called by hand because start() would otherwise replace the bus while the server built on
        // it still exists. The framework's own call at the end of the test then finds empty
        // pointers and does nothing.
        TearDown();
    }
}

TEST_F(VirtualBusTest, SystemWriteRestartsRamButKeepsEeprom) {
    start(kMixed);
    const std::vector<std::uint8_t> block(protocol::kSystemWriteBlock.begin(), protocol::kSystemWriteBlock.end());
    // One value of each kind is changed, so that a restart that clears too much shows up as well
    // as one that clears too little.
    ASSERT_TRUE(client->call1(1, instr::kWrite, {25, 1}));  // LED (RAM)
    ASSERT_TRUE(client->call1(1, instr::kWrite, {5, 10}));  // Return Delay Time (EEPROM)
    auto reply = client->call1(1, protocol::instr::kSystemWrite, block);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error(), 0);
    auto table = client->read1(1, 0, 30);
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[25], 0);
    EXPECT_EQ((*table)[5], 10);

    // ID 1 now means the XL-320, as the packet is of protocol 2.0; the same block must restart it
    // too.
    ASSERT_TRUE(client->call2(1, instr::kWrite, Cat(Le16(25), {5})));
    reply = client->call2(1, protocol::instr::kSystemWrite, block);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error(), 0);
    table = client->read2(1, 25, 1);
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[0], 0);
}

TEST_F(VirtualBusTest, BroadcastPingOfProtocol2AnswersInAscendingIdOrder) {
    // The devices are listed out of order so that the sorted replies can't come from the list. The
    // one with ID 5 is an AX-12 and must stay silent, as it doesn't speak protocol 2.0.
    start({{20531, 200, 3, 3, {}}, {54024, 2, 3, 3, {}}, {20533, 100, 3, 3, {}}, {350, 1, 3, 2, {}}, {12, 5, 1, 1, {}}});
    client->send(p2::EncodeInstruction(protocol::kBroadcastId, instr::kPing, {}));
    // The reply time grows with the ID, by about 3 ms for each step. With the default quiet time
    // of 150 ms, collecting would stop in the gap between IDs 2 and 100.
    const auto replies = client->receiveAll(V2, 700ms);  // ID 100 answers about 300 ms after ID 2
    std::vector<int> ids;
    for (const auto& r : replies) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 100, 200}));

    client->send(p1::EncodeInstruction(protocol::kBroadcastId, instr::kPing, {}));
    EXPECT_TRUE(client->receiveBytes().empty());  // protocol 1.0 never answers a broadcast
}

TEST_F(VirtualBusTest, BroadcastWritesAndSyncWriteAreSilentButApplied) {
    start({{12, 1, 1, 1, {}}, {18, 2, 1, 1, {}}});
    // The parameters are the start row 25, one byte for each device, then pairs of ID and value: 1
    // gets 1, and 2 gets 1. Since nobody replies, reading row 25 back is the only proof that it
    // was applied.
    client->send(p1::EncodeInstruction(protocol::kBroadcastId, instr::kSyncWrite, std::vector<std::uint8_t>{25, 1, 1, 1, 2, 1}));
    EXPECT_TRUE(client->receiveBytes().empty());
    for (const std::uint8_t id : {std::uint8_t{1}, std::uint8_t{2}}) {
        const auto led = client->read1(id, 25, 1);
        ASSERT_TRUE(led);
        EXPECT_EQ((*led)[0], 1);
    }
}

TEST_F(VirtualBusTest, RegisteredWriteWaitsForAction) {
    start(kMixed);
    // The write is answered but held back: the LED stays 0, while row 44, at index 44 - 25 = 19 of
    // the read, shows that a write is pending.
    ASSERT_TRUE(client->call1(1, instr::kRegWrite, {25, 1}));
    auto row = client->read1(1, 25, 20);  // LED .. Registed Instruction (44)
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0], 0);
    EXPECT_EQ((*row)[19], 1);
    // Sent as a broadcast, the action gets no reply; afterwards the LED is on and the pending flag
    // is cleared.
    client->send(p1::EncodeInstruction(protocol::kBroadcastId, instr::kAction, {}));
    EXPECT_TRUE(client->receiveBytes().empty());
    row = client->read1(1, 25, 20);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0], 1);
    EXPECT_EQ((*row)[19], 0);
}

TEST_F(VirtualBusTest, StatusReturnLevelLimitsReplies) {
    start(kMixed);
    // Level 1 answers reads and pings but not writes. This write is still answered, so the new
    // level counts from the next packet on.
    ASSERT_TRUE(client->call1(1, instr::kWrite, {16, 1}));
    EXPECT_FALSE(client->call1(1, instr::kWrite, {25, 1}, 150ms));
    EXPECT_TRUE(client->read1(1, 25, 1));
    EXPECT_TRUE(client->call1(1, instr::kPing));
    // Sent without waiting for a status packet, since at level 1 none is due. From here on only a
    // ping gets an answer.
    client->send(p1::EncodeInstruction(1, instr::kWrite, std::vector<std::uint8_t>{16, 0}));
    EXPECT_TRUE(client->receiveBytes().empty());
    EXPECT_FALSE(client->read1(1, 25, 1));
    EXPECT_TRUE(client->call1(1, instr::kPing));
}

TEST_F(VirtualBusTest, SyncAndBulkReadsAnswerInTheOrderListed) {
    start({{350, 1, 3, 2, {}}, {54024, 2, 3, 3, {}}, {20531, 200, 3, 3, {}}});
    // The parameters are row 0, length 2 and the IDs 200, 1, 2. This order is not ascending, so it
    // tells the listed order from that of a broadcast ping.
    client->send(p2::EncodeInstruction(protocol::kBroadcastId, protocol::p2::instr::kSyncRead,
                                       Cat(Cat(Le16(0), Le16(2)), {200, 1, 2})));
    auto replies = client->receiveAll(V2);
    ASSERT_EQ(replies.size(), 3U);
    EXPECT_EQ(replies[0].id, 200);
    EXPECT_EQ(Word(replies[0].data(), 0), 20531);
    EXPECT_EQ(replies[1].id, 1);
    EXPECT_EQ(replies[2].id, 2);

    // A bulk read names an ID, a row and a length for each device. Each is asked for its own ID
    // row, 7 in the PRO servo and 3 in the XL-320, so the data must equal the ID that replies.
    client->send(p2::EncodeInstruction(protocol::kBroadcastId, instr::kBulkRead,
                                       Cat(Cat({2}, Cat(Le16(7), Le16(1))), Cat({1}, Cat(Le16(3), Le16(1))))));
    replies = client->receiveAll(V2);
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_EQ(replies[0].id, 2);
    EXPECT_EQ(replies[0].data()[0], 2);
    EXPECT_EQ(replies[1].id, 1);
    EXPECT_EQ(replies[1].data()[0], 1);
}

TEST_F(VirtualBusTest, FaultInjection) {
    start(kMixed);
    bus->setFault(1, 1, {Fault::Kind::Drop, 0});
    // A missing reply alone could also mean that the write was carried out and only its answer
    // lost; reading the LED after the fault is lifted settles it.
    EXPECT_FALSE(client->call1(1, instr::kWrite, {25, 1}, 150ms));
    bus->setFault(1, 1, {});
    auto led = client->read1(1, 25, 1);
    ASSERT_TRUE(led);
    EXPECT_EQ((*led)[0], 0) << "a dropped packet must have no effect";

    bus->setFault(1, 1, {Fault::Kind::Corrupt, 0});
    client->send(p1::EncodeInstruction(1, instr::kPing, {}));
    const auto damaged = client->receiveBytes();
    ASSERT_EQ(damaged.size(), p1::PacketSize(0));
    // The checksum covers everything between the two header bytes and itself. In this 6-byte reply
    // that is the 3 bytes from index 2: ID, length and error.
    EXPECT_NE(damaged.back(), p1::Checksum(std::span(damaged).subspan(2, damaged.size() - 3)));

    bus->setFault(1, 1, {Fault::Kind::Duplicate, 0});
    client->send(p1::EncodeInstruction(1, instr::kPing, {}));
    EXPECT_EQ(client->receiveAll(V1).size(), 2U);

    // The reply is due after 400 ms, so the 150 ms wait must end empty. The second wait then picks
    // up the answer to the same ping; no other is sent.
    bus->setFault(1, 1, {Fault::Kind::Delay, 400});
    client->send(p1::EncodeInstruction(1, instr::kPing, {}));
    EXPECT_FALSE(client->receive(V1, 150ms)) << "the delayed reply came early";
    EXPECT_TRUE(client->receive(V1, 2000ms));
}

TEST_F(VirtualBusTest, ThermalImageReadsWhole) {
    start({{20531, 200, 3, 3, {}}});
    // The table is 24 bytes of settings and readings followed by 4800 two-byte pixels: 24 + 9600 =
    // 9624. It has to arrive in a single status packet.
    const auto table = client->read2(200, 0, 9624);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 9624U);
    EXPECT_EQ(Word(*table, 0), 20531);
}

TEST_F(VirtualBusTest, SlaveCanBeOpenedAgainAndAgain) {
    start(kMixed);
    for (int i = 0; i < 3; ++i) {
        // The new client is constructed before the old one is destroyed, so for a moment the
        // terminal is open twice. The rate is that of the MX-28, which is asked here.
        client = std::make_unique<BusClient>(server->slavePath(), 57600);
        EXPECT_TRUE(client->call1(3, instr::kPing)) << "opening " << i;
    }
}

TEST_F(VirtualBusTest, AClientsExclusiveMarkDoesNotOutliveIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to open the terminal as an unprivileged user";
    start(kMixed);
    // The mark makes further opens of the terminal fail, except for root, which is why the check
    // below needs a process without privileges.
    ASSERT_EQ(::ioctl(client->fd(), TIOCEXCL), 0);
    client.reset();  // a client that ends without lifting the mark (a crash, say)
    // With the file mode open to all, a refused open can only come from the mark.
    ASSERT_EQ(::chmod(server->slavePath().c_str(), 0666), 0);
    // The child gives up its group before its user ID, because without root it could no longer
    // change the group. It leaves with _exit, so that it doesn't run the test program's clean-up a
    // second time: 0 means opened, 1 still refused, 3 privileges not dropped.
    const pid_t child = ::fork();
    if (child == 0) {
        // Unprivileged, like an ordinary user's application; retried while the bus notices the close.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        for (int attempt = 0; attempt < 1000; ++attempt) {  // up to ten seconds
            const int fd = ::open(server->slavePath().c_str(), O_RDWR | O_NOCTTY);
            if (fd >= 0) ::_exit(0);
            ::usleep(10000);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the terminal stayed exclusive";
}

TEST_F(VirtualBusTest, ServoMovesTowardAGoalWrittenOnTheBus) {
    // The simulation clock must run here; without it no time would pass for the servo and it would
    // stay where it is.
    start(kMixed, 1000000, true);
    ASSERT_TRUE(client->call1(1, instr::kWrite, Cat({30}, Le16(700))));
    std::optional<std::vector<std::uint8_t>> state;
    for (int i = 0; i < 60; ++i) {  // up to 6 s for 188 units (55 degrees) at 60 rpm
        // One read covers rows 24 to 46, so all values belong to one moment: index 0 is the torque
        // switch, 12 the present position in row 36, and 18 the voltage in row 42.
        state = client->read1(1, 24, 23);
        ASSERT_TRUE(state);
        if (Word(*state, 12) == 700) break;
        ::usleep(100000);
    }
    EXPECT_EQ((*state)[0], 1) << "writing a goal switches the torque on";
    EXPECT_EQ(Word(*state, 12), 700);
    EXPECT_GT((*state)[18], 60);  // voltage
}

}  // namespace
}  // namespace korven::vbus::test
